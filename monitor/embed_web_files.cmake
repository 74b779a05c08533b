# Writes the web page and its script as the byte tables of monitor/web_files.h.
function(table name file)
  file(READ "${file}" bytes HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  set(tables "${tables}const char ${name}_bytes[] = {${bytes}};\nconstexpr std::size_t ${name}_length = ${length};\n" PARENT_SCOPE)
endfunction()
set(tables "")
table(page "${PAGE}")
table(script "${SCRIPT}")
file(WRITE "${OUTPUT}" "// Generated from monitor/web_page when building.
#include \"monitor/web_files.h\"

#include <cstddef>

namespace kabinet::monitor {
namespace {

${tables}
}  // namespace

const Web_file web_page{\"text/html; charset=utf-8\", {page_bytes, page_length}};
const Web_file web_script{\"text/javascript; charset=utf-8\", {script_bytes, script_length}};

}  // namespace kabinet::monitor
")
