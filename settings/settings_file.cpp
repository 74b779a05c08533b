// The settings file: who may have written it, its TOML, and each field's type and form.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "platform/cp866.h"
#include "platform/folders.h"

namespace kabinet::shell {
namespace {

constexpr std::string_view credits_key = "credits";
constexpr std::string_view credit_texts_key = "credit_texts";
constexpr std::string_view top_level_keys[] = {"owner_name",     "teacher_name",   "owner_password", "teacher_password",
                                               "other_password", credit_texts_key, "folder"};
constexpr std::string_view credit_text_keys[] = {"notice", "heading", credits_key, "menu_line"};

constexpr Field first_credit = Field::credit_1;
constexpr int credit_count = 8;

// The parser descends on the stack once for each part of a dotted name and each array or inline
// table, so that a small file could exhaust it. The settings' names have 2 parts at most and
// their arrays and tables go 2 deep; the ceiling leaves room for a file written by hand.
constexpr int nesting_ceiling = 8;

// The cost of a password check is fixed by its hash, which the file supplies: the ceiling on
// each parameter keeps a check within about a second and 256 MiB, while it allows libsodium's
// moderate limits (t=3, m=262144) and 4 lanes, as other argon2id tools make by default.
struct Argon2_parameter {
  char key;
  unsigned long long ceiling;
  std::string_view unit;
};
constexpr Argon2_parameter argon2id_parameters[] = {
    {'m', 262144, "KiB of memory"}, {'t', 8, "passes"}, {'p', 4, "lanes"}};
static_assert(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024 <= argon2id_parameters[0].ceiling &&
                  crypto_pwhash_OPSLIMIT_INTERACTIVE <= argon2id_parameters[1].ceiling,
              "a hash that kabinet-settings writes is within the ceiling");

Field field_at(int index) { return static_cast<Field>(index); }
bool is_credit(Field field) { return field >= Field::credit_1 && field <= Field::credit_8; }
int credit_number(Field field) { return static_cast<int>(field) - static_cast<int>(first_credit) + 1; }

std::string with_place(const std::string& path, const toml::source_region& where, std::string_view fault) {
  return path + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column) + ": " +
         std::string(fault);
}

// The file's own names: top-level keys, [credit_texts] keys, and the credits by their number.
std::string file_name_of(Field field) {
  if (is_credit(field)) return "credit " + std::to_string(credit_number(field)) + " of credit_texts.credits";
  if (field < Field::notice || field == Field::folder) return std::string(name_of(field));
  return std::string(credit_texts_key) + "." + std::string(name_of(field));
}

bool known(std::string_view key, std::span<const std::string_view> keys) {
  for (std::string_view name : keys)
    if (key == name) return true;
  return false;
}

// The first key of the table, in the file's order, that the settings do not have: a typo should
// not pass for a field left out.
const toml::key* first_unknown_key(const toml::table& table, std::span<const std::string_view> keys) {
  const toml::key* first = nullptr;
  for (auto&& [key, node] : table) {
    if (known(key.str(), keys)) continue;
    const auto& at = key.source().begin;
    if (!first || at.line < first->source().begin.line ||
        (at.line == first->source().begin.line && at.column < first->source().begin.column))
      first = &key;
  }
  return first;
}

std::string unknown_key_fault(const std::string& path, const toml::table& table, std::span<const std::string_view> keys,
                              std::string_view prefix) {
  const toml::key* key = first_unknown_key(table, keys);
  if (!key) return {};
  return with_place(path, key->source(), "unknown key " + std::string(prefix) + std::string(key->str()));
}

// A string field's value, checked for its form; nothing when the field is not there.
std::string take_string(const std::string& path, const toml::node* node, Field field, Field_values& values) {
  if (!node) return {};
  const std::string name = file_name_of(field);
  if (!node->is_string()) return with_place(path, node->source(), name + " must be a string");
  const std::string& text = node->as_string()->get();
  if (is_password(field)) {
    if (std::string fault = hash_fault(field, text); !fault.empty()) return with_place(path, node->source(), fault);
  } else if (field == Field::folder) {
    if (std::string fault = folder_fault(text); !fault.empty()) return with_place(path, node->source(), fault);
  } else if (std::string fault = text_fault(name, text); !fault.empty()) {
    return with_place(path, node->source(), fault);
  }
  value_of(values, field) = text;
  return {};
}

std::string take_credits(const std::string& path, const toml::node* node, Field_values& values) {
  if (!node) return {};
  const toml::array* credits = node->as_array();
  bool strings = credits && credits->size() == credit_count;
  for (std::size_t i = 0; strings && i < credits->size(); ++i) strings = (*credits)[i].is_string();
  if (!strings) return with_place(path, node->source(), "credit_texts.credits must be an array of 8 strings");
  for (int i = 0; i < credit_count; ++i)
    if (std::string fault = take_string(path, credits->get(i), field_at(static_cast<int>(first_credit) + i), values);
        !fault.empty())
      return fault;
  return {};
}

std::string take_fields(const std::string& path, const toml::table& root, Field_values& values) {
  if (std::string fault = unknown_key_fault(path, root, top_level_keys, ""); !fault.empty()) return fault;
  for (Field field : {Field::owner_name, Field::teacher_name, Field::owner_password, Field::teacher_password,
                      Field::other_password, Field::folder})
    if (std::string fault = take_string(path, root.get(name_of(field)), field, values); !fault.empty()) return fault;
  const toml::node* credit_texts_node = root.get(credit_texts_key);
  if (!credit_texts_node) return {};
  const toml::table* credit_texts = credit_texts_node->as_table();
  if (!credit_texts) return with_place(path, credit_texts_node->source(), "credit_texts must be a table");
  if (std::string fault = unknown_key_fault(path, *credit_texts, credit_text_keys, "credit_texts."); !fault.empty())
    return fault;
  for (Field field : {Field::notice, Field::heading, Field::menu_line})
    if (std::string fault = take_string(path, credit_texts->get(name_of(field)), field, values); !fault.empty())
      return fault;
  return take_credits(path, credit_texts->get(credits_key), values);
}

std::string_view kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

// Anyone who can write the file, or replace it, could put a hash of their own password in it.
std::string permission_fault(const std::string& path, const struct stat& status) {
  if (!S_ISREG(status.st_mode))
    return path + ": " + std::string(kind_of(status.st_mode)) +
           ", not a regular file; the settings are read from a file";
  if (status.st_uid != geteuid() && status.st_uid != 0)
    return path + ": the settings file belongs to user " + std::to_string(status.st_uid) +
           ", neither you nor root, who could replace a password hash in it";
  if (status.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.st_mode & 0777));
    return path + ": others can write to the settings file (mode " + mode +
           ") and so replace a password hash in it; let only its owner write it: chmod go-w " + path;
  }
  return {};
}

// Up to one byte past the size ceiling, so that a file over it is known, however large.
std::string read_all(const std::string& path, int fd, std::string& content) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return path + ": " + std::strerror(errno);
    }
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > settings_size_ceiling) return {};
  }
}

// A TOML text read as far as its nesting goes: strings and comments passed over as the parser
// reads them, the place of each character counted as the parser's faults count it.
class Toml_scan {
 public:
  explicit Toml_scan(std::string_view text) : text_(text) {}
  bool done() const { return at_ >= text_.size(); }
  char next() const { return done() ? '\0' : text_[at_]; }
  bool ahead(std::string_view what) const { return text_.substr(at_).starts_with(what); }
  void advance(std::size_t count = 1) {
    for (; count > 0 && !done(); --count) {
      const char c = text_[at_++];
      if (c == '\n') {
        ++line_;
        column_ = 1;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++column_;  // a character, not the continuation of one
      }
    }
  }
  std::string place(const std::string& path) const {
    return path + ":" + std::to_string(line_) + ":" + std::to_string(column_) + ": ";
  }

  // From the opening quote past the closing one. A basic string ("...") has escapes, a literal
  // one ('...') none; tripled, they span lines and may hold one or two of their quotes just inside
  // the closing three. A one-line string that meets the line's end stops there: the parser
  // refuses it anyway.
  void pass_string() {
    const char quote = next();
    const bool basic = quote == '"';
    const std::string triple(3, quote);
    const bool lines = ahead(triple);
    advance(lines ? 3 : 1);
    while (!done() && !(lines ? ahead(triple) : next() == quote || next() == '\n')) {
      if (basic && next() == '\\') advance();  // the escaped character goes with its backslash
      if (!lines && next() == '\n') break;
      advance();
    }
    if (!lines) {
      if (next() == quote) advance();
      return;
    }
    advance(3);
    for (int inside = 0; inside < 2 && next() == quote; ++inside) advance();
  }
  void pass_comment() {
    while (!done() && next() != '\n') advance();
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1, column_ = 1;
};

// The first place where the text nests deeper than the ceiling: a dotted name of too many parts
// (its dots all lie between two of = , [ ] { } or a line's end, and a value there has one dot at
// most), or too many arrays and tables one inside another.
std::string nesting_fault(const std::string& path, std::string_view text) {
  Toml_scan scan(text);
  int depth = 0, dots = 0;
  while (!scan.done()) {
    const char c = scan.next();
    if (c == '"' || c == '\'') {
      scan.pass_string();
      continue;
    }
    if (c == '#') {
      scan.pass_comment();
      continue;
    }
    if (c == '.' && ++dots >= nesting_ceiling)
      return scan.place(path) + "a dotted name of more than " + std::to_string(nesting_ceiling) +
             " parts; the settings' names have 2 at most";
    if ((c == '[' || c == '{') && ++depth > nesting_ceiling)
      return scan.place(path) + "arrays and tables nested more than " + std::to_string(nesting_ceiling) +
             " deep; the settings nest 2 deep at most";
    if (c == ']' || c == '}') depth = std::max(0, depth - 1);
    if (std::string_view("=,[]{}\n").find(c) != std::string_view::npos) dots = 0;
    scan.advance();
  }
  return {};
}

// The byte at a place the parser names (its columns count characters), or NUL past the end.
char byte_at(std::string_view text, const toml::source_position& place) {
  std::size_t at = 0;
  for (toml::source_index line = 1; line < place.line && at < text.size(); ++at)
    if (text[at] == '\n') ++line;
  for (toml::source_index column = 1; column < place.column && at < text.size(); ++column) do
      ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return at < text.size() ? text[at] : '\0';
}

// The text between the last two apostrophes of the parser's words: the name it quotes.
std::string quoted_name(std::string_view words) {
  const std::size_t close = words.rfind('\'');
  const std::size_t open = close == std::string_view::npos || close == 0 ? close : words.rfind('\'', close - 1);
  return open == std::string_view::npos ? std::string() : std::string(words.substr(open + 1, close - open - 1));
}

// The TOML parser's fault in the words of a person who edits the file by hand, with its line.
std::string syntax_fault(const std::string& path, std::string_view content, const toml::parse_error& error) {
  const std::string_view words = error.description();
  const auto says = [&](std::string_view part) { return words.find(part) != std::string_view::npos; };
  const char there = byte_at(content, error.source().begin);
  std::string plain;
  if (says("parsing literal string") || says("parsing string")) {
    const bool literal = says("literal string");
    const bool unclosed = says("end-of-file") || there == '\n' || there == '\r' || there == '\0';
    if (unclosed)
      plain = literal ? "a text is not closed (a ' is missing)" : "a text is not closed (a \" is missing)";
    else if (says("escape sequence"))
      plain = "a text holds an unknown escape; a \\ in a text is written \\\\";
    else if (says("control characters"))
      plain = "a text holds a control character; write it as an escape, such as \\t for a tab";
  } else if (says("expected '='")) {
    plain = "a name is not followed by = and its value";
  } else if (says("cannot redefine existing")) {
    const std::string name = quoted_name(words);
    plain = says("table header") ? "the table [" + name + "] is there twice" : name + " is set twice";
  } else if (says("parsing table header")) {
    plain = says("expected ']'") ? "a table's name is not closed (a ] is missing)"
                                 : "a table's header is malformed: it is [name], alone on its line";
  } else if (says("parsing array")) {
    plain = "a list is not closed (a ] is missing) or lacks a comma between its texts";
  } else if (says("parsing inline table")) {
    plain = "a table in braces is not closed (a } is missing)";
  } else if (says("expected value") || says("could not determine value type")) {
    plain = "a value is missing or is not one the file can hold (a text is written in quotes)";
  } else if (says("expected a comment or whitespace")) {
    plain = "something follows the value on its line (one name = value a line)";
  } else if (says("expected keys, tables, whitespace or comments")) {
    plain = "a line begins with none of a name, a [table] or a # comment";
  }
  if (plain.empty()) {
    const std::size_t colon = words.find(": ");
    plain = "not TOML as the settings are written: " +
            std::string(colon == std::string_view::npos ? words : words.substr(colon + 2));
  }
  return path + " line " + std::to_string(error.source().begin.line) + ": " + plain;
}

// The parameters of an argon2id hash string, $argon2id$v=19$m=M,t=T,p=P$salt$hash, each over
// its ceiling named; the rest is left to libsodium.
struct Hash_parameters {
  bool well_formed = false;
  std::string over;  // the first parameter over its ceiling, as the hash has it, and why
};
Hash_parameters hash_parameters(std::string_view text) {
  constexpr std::string_view prefix = "$argon2id$v=19$";
  Hash_parameters found;
  if (!text.starts_with(prefix)) return found;
  text.remove_prefix(prefix.size());
  bool first = true;
  for (const Argon2_parameter& parameter : argon2id_parameters) {
    if (!std::exchange(first, false)) {
      if (!text.starts_with(',')) return found;
      text.remove_prefix(1);
    }
    if (text.size() < 2 || text[0] != parameter.key || text[1] != '=') return found;
    std::size_t digits = 2;
    unsigned long long value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
      value = std::min(value * 10 + static_cast<unsigned>(text[digits] - '0'), parameter.ceiling + 1);
    if (digits == 2) return found;
    if (value > parameter.ceiling && found.over.empty())
      found.over = std::string(text.substr(0, digits)) + " (" + std::string(parameter.unit) + "), more than the " +
                   std::to_string(parameter.ceiling) + " allowed";
    text.remove_prefix(digits);
  }
  found.well_formed = text.starts_with('$');
  return found;
}

// Where a TOML string needs an escape: the quote, the backslash and the control characters.
void append_toml_string(std::string& out, std::string_view utf8) {
  out += '"';
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_line(std::string& out, const Field_values& values, Field field) {
  out += name_of(field);
  out += " = ";
  append_toml_string(out, value_of(values, field).value_or(""));
  out += '\n';
}

// The first character of a UTF-8 text that code page 866 lacks, or the first malformed byte.
struct Formless {
  std::string_view character;
  char32_t code;
  bool malformed;
};
std::optional<Formless> first_formless(std::string_view utf8) {
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const char* start = p;
    const char32_t character = next_utf8(p, end);
    const bool malformed = character == utf8_malformed || character == utf8_incomplete;
    if (malformed || unicode_to_cp866(character) < 0) return Formless{{start, p}, character, malformed};
  }
  return std::nullopt;
}

void ensure_sodium() {
  if (sodium_init() < 0) std::abort();  // no source of randomness: nothing can be hashed safely
}

}  // namespace

std::optional<Field> field_named(std::string_view name) {
  for (std::size_t i = 0; i < field_count; ++i)
    if (field_names[i] == name) return static_cast<Field>(i);
  return std::nullopt;
}

bool is_password(Field field) { return field >= Field::owner_password && field <= Field::other_password; }

std::string_view account_of(Field password) {
  const std::string_view name = name_of(password);
  return name.substr(0, name.find('_'));
}

std::string missing_field_fault(const std::string& path, const Field_values& values) {
  for (std::size_t i = 0; i < field_count; ++i) {
    const Field field = static_cast<Field>(i);
    if (values[i] || field == Field::folder) continue;
    if (is_password(field)) {
      return path + ": " + std::string(name_of(field)) + " is missing; set it with kabinet-settings password " +
             std::string(account_of(field));
    }
    return path + ": " + (is_credit(field) ? std::string("credit_texts.credits") : file_name_of(field)) + " is missing";
  }
  return {};
}

Settings_file read_settings_file(const std::string& path) {
  Settings_file file;
  // Without waiting: a FIFO or a device at the path must not hold the shell before it shows
  // anything. What is opened is what is read, so that nothing can be swapped in between.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    file.found = errno != ENOENT;
    file.fault = path + (file.found ? ": " + std::string(std::strerror(errno))
                                    : ": no settings file here; make one with kabinet-settings");
    return file;
  }
  file.found = true;
  struct stat status {};
  std::string content;
  if (fstat(fd, &status) != 0) {
    file.fault = path + ": " + std::strerror(errno);
  } else if (file.fault = permission_fault(path, status); file.fault.empty()) {
    file.permissions = status.st_mode & 0777;
    file.fault = read_all(path, fd, content);
  }
  close(fd);
  if (file.fault.empty()) file.fault = read_settings_text(path, content, file.values);
  return file;
}

std::string read_settings_text(const std::string& path, std::string_view content, Field_values& values) {
  std::string fault =
      content.size() > settings_size_ceiling
          ? path + ": larger than " + std::to_string(settings_size_ceiling) + " bytes; settings take a few kilobytes"
          : nesting_fault(path, content);
  if (fault.empty()) {
    try {
      const toml::table root = toml::parse(content, path);
      fault = take_fields(path, root, values);
    } catch (const toml::parse_error& error) {
      fault = syntax_fault(path, content, error);
    }
  }
  if (!fault.empty()) values = {};
  return fault;
}

std::string own_settings_path() {
  const std::string config = platform::user_folder("XDG_CONFIG_HOME", ".config");
  return config.empty() ? config : config + "/kabinet/settings.toml";
}

std::string text_fault(std::string_view field, std::string_view utf8) {
  // No key types a NUL into a name, and no screen shows one: it is a slip of the file, and a
  // name holding one could never be typed.
  if (utf8.find('\0') != std::string_view::npos)
    return std::string(field) + ": holds a NUL (U+0000); no text may hold one";
  const std::optional<Formless> formless = first_formless(utf8);
  if (!formless) return {};
  if (formless->malformed) return std::string(field) + ": not a UTF-8 text";
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(formless->code));
  return std::string(field) + ": \"" + std::string(formless->character) + "\" (" + code + ") has no code page 866 form";
}

bool has_cp866_form(std::string_view utf8) { return !first_formless(utf8); }

std::string folder_fault(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return "folder: holds a NUL (U+0000); no path may hold one";
  if (!path.starts_with('/')) return "folder: \"" + std::string(path) + "\" is not an absolute path (one from /)";
  return {};
}

void append_wiping(std::string& secret, std::string_view bytes) {
  if (secret.size() + bytes.size() > secret.capacity()) {
    std::string larger;
    larger.reserve(2 * (secret.size() + bytes.size()) + 32);
    larger.append(secret);
    sodium_memzero(secret.data(), secret.size());
    secret.swap(larger);
  }
  secret.append(bytes);
}

void append_cp866(std::string& out, std::string_view utf8) {
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const char code = static_cast<char>(unicode_to_cp866(next_utf8(p, end)));
    append_wiping(out, std::string_view(&code, 1));
  }
}

std::string password_hash(std::string_view typed) {
  ensure_sodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, typed.empty() ? "" : typed.data(), typed.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return hash;
}

std::string hash_fault(Field password, const std::string& text) {
  ensure_sodium();
  const std::string name(name_of(password));
  const Hash_parameters parameters = hash_parameters(text);
  // -1 for anything but a well-formed argon2id string; 1 only asks for other limits.
  if (!parameters.well_formed || text.find('\0') != std::string::npos ||
      crypto_pwhash_argon2id_str_needs_rehash(text.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                              crypto_pwhash_MEMLIMIT_INTERACTIVE) < 0)
    return name + " must be a hash made by kabinet-settings";
  if (!parameters.over.empty())
    return name + ": the hash asks for " + parameters.over + "; make it again with kabinet-settings password " +
           std::string(account_of(password));
  return {};
}

Field_values standard_values() {
  Field_values values;
  const std::pair<Field, const char*> texts[] = {
      {Field::owner_name, "Хозяин"},
      {Field::teacher_name, "Учитель"},
      {Field::notice, "Кабинет: демонстрационный класс."},
      {Field::heading, "В кабинете:"},
      {Field::credit_1, "Магические квадраты: квадрат нечетной стороны до 19."},
      {Field::credit_2, "Игра в монетки: ханойская башня, ход за ходом."},
      {Field::credit_3, "Съешь все!: съешьте все шары, не запираясь в стенах."},
      {Field::credit_4, "Бегущая строка: программа banner, запускается отдельно."},
      {Field::credit_5, ""},
      {Field::credit_6, ""},
      {Field::credit_7, ""},
      {Field::credit_8, ""},
      {Field::menu_line, "Стрелки и Enter или мышь; Esc - выход"},
  };
  for (const auto& [field, text] : texts) value_of(values, field) = text;
  return values;
}

std::string settings_text(const Field_values& values) {
  std::string out = "# The shell's settings, made by kabinet-settings. Texts in UTF-8; passwords only as hashes.\n";
  for (Field field : {Field::owner_name, Field::teacher_name}) append_line(out, values, field);
  for (Field field : {Field::owner_password, Field::teacher_password, Field::other_password}) {
    if (value_of(values, field)) {
      append_line(out, values, field);
    } else {
      out += "# " + std::string(name_of(field)) + " is still to set: kabinet-settings password " +
             std::string(account_of(field)) + "\n";
    }
  }
  if (value_of(values, Field::folder)) {
    append_line(out, values, Field::folder);
  } else {
    out += "# folder: where REPORT.LOC and SCORIES.DAT are kept; without it, where the shell is started\n";
  }
  out += "\n[credit_texts]\n";
  for (Field field : {Field::notice, Field::heading}) append_line(out, values, field);
  out += "credits = [\n";
  for (int i = 0; i < credit_count; ++i) {
    out += "  ";
    append_toml_string(out, value_of(values, field_at(static_cast<int>(first_credit) + i)).value_or(""));
    out += ",\n";
  }
  out += "]\n";
  append_line(out, values, Field::menu_line);
  return out;
}

}  // namespace kabinet::shell
