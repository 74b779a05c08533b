// The seat's wire (protocol.md) in one place: the records' types both ways, their bounds, the
// close codes and the physical keys' numbers. The page's constants (its module wire.js) are written
// from this header when building (wire_module.cpp), so that the server and the page never
// hold a number of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "monitor/shared/desktop_keys.h"

namespace kabinet::monitor::wire {

inline constexpr std::size_t token_digits = 32;  // hexadecimal, either case: the 16 bytes of the token
inline constexpr std::size_t token_length = token_digits / 2;
inline constexpr std::size_t seat_key_length = 16;
inline constexpr std::size_t text_bound = 16;      // bytes of UTF-8 in a text record
inline constexpr std::size_t paste_bound = 65536;  // bytes of UTF-8 in a paste record

// A message from the browser: one record, its type the first byte.
enum class Browser_record : uint8_t {
  hello = 0x00,
  resume = 0x01,
  press = 0x10,
  text = 0x11,
  paste = 0x12,
  mouse = 0x13
};

// A message from the server: one record or more, each its type byte and its fields.
enum class Server_record : uint8_t {
  seat = 0x01,
  mode = 0x02,
  cells = 0x03,
  pixels = 0x04,
  palette = 0x05,
  cursor = 0x06,
  pointer = 0x07,
  bell = 0x08,
  words = 0x09,
};

// The words record: the texts the 640x350 picture holds, each at most word_text_bound bytes.
inline constexpr std::size_t word_text_bound = 80;

// Why the server closes a page's connection (a WebSocket close code).
enum Close_code : uint16_t {
  program_ended = 1000,     // the reason says how: "status N" or "signal N"
  message_too_big = 1009,   // a message past the bound: the seat is powered off
  seat_not_started = 1011,  // the seat's program could not be started
  room_full = 4001,
  not_the_token = 4003,  // none, or not the room's
  bad_message = 4004,
  idle = 4005,       // powered off: nobody typed for the idle time
  seat_gone = 4006,  // the seat to resume is gone
  stopping = 4008,   // the server is stopping
};

// The press record's flags.
enum Press_flag : uint8_t { shift = 1, ctrl = 2, alt = 4, alt_gr = 8, num_lock = 16, repeat = 32 };
inline constexpr unsigned press_flags_bound = 64;  // every flag below it

// The mouse record's buttons.
enum Mouse_button : uint8_t { left_button = 1, right_button = 2, middle_button = 4 };
inline constexpr unsigned buttons_bound = 8;

// The physical keys by the browser's KeyboardEvent.code. Letters (KeyA..KeyZ), function keys
// (F1..F12) and keypad digits (Numpad0..Numpad9) carry their number; these are named.
struct Key_name {
  std::string_view code;
  Physical_key key;
};
inline constexpr Key_name key_names[] = {
    {"NumpadDecimal", Physical_key::keypad_period},
    {"Enter", Physical_key::enter},
    {"NumpadEnter", Physical_key::keypad_enter},
    {"Escape", Physical_key::escape},
    {"Backspace", Physical_key::backspace},
    {"Tab", Physical_key::tab},
    {"ArrowUp", Physical_key::up},
    {"ArrowDown", Physical_key::down},
    {"ArrowLeft", Physical_key::left},
    {"ArrowRight", Physical_key::right},
    {"Home", Physical_key::home},
    {"End", Physical_key::end},
    {"PageUp", Physical_key::page_up},
    {"PageDown", Physical_key::page_down},
    {"Insert", Physical_key::insert},
    {"Delete", Physical_key::del},
    {"Pause", Physical_key::pause},
    {"ScrollLock", Physical_key::scroll_lock},
};

}  // namespace kabinet::monitor::wire
