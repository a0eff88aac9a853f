#include "leafpress/block_printers.h"

#include "common/output.h"
#include "common/unicode.h"
#include "markdown/markdown.h"

namespace leafpress {

bool print_doc_block(std::string_view text, bool module, PrintBuffers& buffers) {
  // A fresh render per block: references and footnotes resolve within it.
  buffers.html.clear();
  markdown::render(common::trim_trailing_white_space(text), buffers.html);
  return write_doc_fragment(buffers.html, module, buffers);
}

bool write_doc_fragment(std::string_view html, bool module, PrintBuffers& buffers) {
  if (!common::is_valid_utf8(html)) return false;
  std::string& out = buffers.fragment;
  out.clear();
  out += "<div class=\"";
  out += module ? module_doc_class : doc_class;
  out += "\">";
  out += html;
  out += "</div>\n";
  common::write_out(out);
  return true;
}

void print_code_block(std::string_view text, PrintBuffers& buffers) {
  std::string& out = buffers.fragment;
  out.clear();
  out += "<pre class=\"code\">";
  const std::string_view code = common::trim_trailing_white_space(text);
  out.reserve(out.size() + code.size() + 16);
  append_escaped_code(code, out);
  out += "</pre>\n";
  common::write_out(out);
}

void append_escaped_code(std::string_view text, std::string& out) {
  const char* run = text.data();
  const char* const end = run + text.size();
  // One pass, copying the runs between the characters that need an entity.
  for (const char* p = run; p != end; ++p) {
    const char c = *p;
    if (c != '<' && c != '>') continue;
    out.append(run, static_cast<std::size_t>(p - run));
    out += c == '<' ? "&lt;" : "&gt;";
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

}  // namespace leafpress
