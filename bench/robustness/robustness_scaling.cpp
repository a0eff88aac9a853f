// Whole runs of both programs, in-process, on hostile input at n/8, n and 8n
// bytes: the Markdown families inside /// blocks, huge lines and blocks, and
// header lines built against the header pattern.
//   robustness_scaling [n for the Markdown families, default 1 MB]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/markdown/families.h"
#include "common/line_reader.h"
#include "common/output.h"
#include "leafpress/run.h"
#include "stubwright/header_pattern.h"
#include "stubwright/run.h"

namespace {

// Added to by both run functions over all sizes and families, and printed at the end of main.
std::size_t written = 0;

// A status other than 0 is printed among the table's lines, but the run goes on and its output
// still counts.
void run_leafpress(std::string_view text) {
  common::Output out = common::output_in_memory();
  common::LineReader reader = common::line_reader_for_bytes(text);
  const common::RunResult result = leafpress::run(reader, out);
  if (result.status != 0) std::printf("  (leafpress ended with status %d: %s)\n", result.status, result.diagnostic.c_str());
  written += out.buffer.size();
}

// The pattern is static, so it is prepared during the first call only and later calls time the run
// alone. The result is dropped, since many of these headers are meant to be rejected.
void run_stubwright(std::string_view text) {
  static const stubwright::HeaderPattern pattern = stubwright::prepare_header_pattern();
  common::Output out = common::output_in_memory();
  common::LineReader reader = common::line_reader_for_bytes(text);
  stubwright::run(pattern, reader, out);
  written += out.buffer.size();
}

// The family's text with every line made a documentation line.
bench::Family as_doc_comments(const bench::Family& family) {
  // The maker is copied into the lambda, because the new family is used after the one it came from
  // may be gone.
  return {family.name, [make = family.make](std::size_t size) {
            // A fifth of the size is left for the four-byte prefixes, which fits lines of 16
            // bytes: 16 become 20. Shorter lines overshoot: text of newlines alone turns each byte
            // into five, about four times the size asked for.
            const std::string text = make(size * 4 / 5);
            std::string doc = "/// ";
            // Enough for lines of 16 bytes or more on average without growing again.
            doc.reserve(text.size() + text.size() / 4 + 8);
            for (char c : text) {
              doc += c;
              // A newline at the very end gets a prefix too, so the docs may close with an empty
              // documentation line.
              if (c == '\n') doc += "/// ";
            }
            // The first newline ends the last documentation line; without it the function would
            // become part of the docs.
            return doc + "\nfn after_the_docs() {}\n";
          }};
}

bench::Family repeated(std::string name, std::string unit) {
  return {std::move(name), [unit](std::size_t size) { return bench::repeat(unit, size); }};
}

// The size goes to the repeated unit alone; head and tail come on top of it. The strings are
// captured by value, so the family owns its parts.
bench::Family framed(std::string name, std::string head, std::string unit, std::string tail) {
  return {std::move(name), [=](std::size_t size) { return head + bench::repeat(unit, size) + tail; }};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::size_t{1} << 20;
  // Each table returns a count that is added here.
  int slow = 0;

  std::printf("leafpress: the Markdown families inside /// blocks\n");
  std::vector<bench::Family> docs;
  for (const bench::Family& family : bench::pathological_markdown_families()) docs.push_back(as_doc_comments(family));
  slow += bench::print_scaling_table(docs, run_leafpress, n, 0.5);

  // 8n is 100 MB: the lines and blocks of that size.
  const std::size_t huge = std::size_t{100} << 20;
  // The size here is fixed and does not follow the argument n.
  std::printf("\nleafpress: huge lines and blocks (8n = 100 MB)\n");
  const std::vector<bench::Family> leafpress_hostile = {
      framed("one code line", "", "let a<b = c>d; ", "\n"),
      framed("one documentation line", "/// ", "word ", "\n"),
      repeated("one documentation block", "/// Some *documentation* text.\n"),
      repeated("one code block", "    let x = vec![1, 2, 3];\n"),
      repeated("doc and code lines alternating", "/// a\nb\n"),
      repeated("blank lines only", "\n"),
      repeated("whitespace-only doc lines", "///   \n"),
      repeated("lines of slashes", "////////\n"),
      repeated("ideographic-space indents", "\xe3\x80\x80\xe3\x80\x80/// a\n"),
      repeated("CRLF lines", "/// a\r\nb\r\n"),
      framed("doc block of one long list", "", "/// - item\n", "fn f() {}\n"),
  };
  // The table takes the middle size, so 104,857,600 / 8 = 13,107,200 bytes is passed to make the
  // largest run 100 MB; the smallest is then 1,638,400.
  slow += bench::print_scaling_table(leafpress_hostile, run_leafpress, huge / 8, 2.0);

  std::printf("\nstubwright: header lines built against the pattern\n");
  // Most units repeat a piece that could end or continue a part of the header, such as ">" or ">
  // for B<", so that a matcher has many places to try. Some tails leave the header without its
  // end.
  const std::vector<bench::Family> headers = {
      framed("impl generics of >", "impl<", ">", " Clone for Foo {\n"),
      framed("impl followed by <", "impl", "<", " Clone for Foo\n"),
      framed("trait generics with ' for '", "impl<T> Add<A", "> for B<", "> for Foo {\n"),
      framed("self generics of '> {'", "impl Clone for Foo<", "> {", ">\n"),
      framed("self generics of '> {', no end", "impl Clone for Foo<", "> {", "x\n"),
      framed("whitespace runs", "impl", " \xe3\x80\x80\t", "Clone for Foo {\n"),
      framed("long trait path", "impl ", "std::", "Clone for Foo {\n"),
      framed("long self type", "impl Clone for ", "Foo", " {\n"),
      framed("unclosed self generics", "impl Clone for Foo", "<A", "\n"),
      repeated("header repeated on one line", "impl Clone for Foo "),
      // (Input after the first line is never read; in-process the copy of it
      // into the reader would be all that is timed. stream_memory shows it.)
  };
  // Back to n from the command line, unlike the table before.
  slow += bench::print_scaling_table(headers, run_stubwright, n, 0.5);

  std::printf("\nstubwright: header lines of 100 MB (8n)\n");
  const std::vector<bench::Family> huge_headers = {
      framed("long self type", "impl Clone for ", "Foo", " {\n"),
      framed("self generics of '> {'", "impl Clone for Foo<", "> {", ">\n"),
  };
  slow += bench::print_scaling_table(huge_headers, run_stubwright, huge / 8, 5.0, 12.0, 10.0);

  // The count is only reported: the exit status is 0 even when families are slow, so a script has
  // to read this line.
  std::printf("%d families slow or super-linear (%zu bytes written in all)\n", slow, written);
  return 0;
}
