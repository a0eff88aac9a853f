// Rust code coloured on the server, from its syntax tree: tokens (byte
// ranges with a colour class, and for names used in the code, what kind of
// definition they may refer to), and the HTML of code with those tokens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TSTree;

namespace page {

// Each is a one-letter class on a <span> (page/assets/leafpress-page.css).
enum class TokenClass : std::uint8_t { Plain, Keyword, String, Comment, Number, Type, Function, Macro, Attribute, Lifetime };

// What a name used in the code may refer to; None for names that define
// something or that are local (a lower-case name that is not called).
enum class NameKind : std::uint8_t { None, Type, Value, Macro, Method, Module, Any };

struct CodeToken {
  std::uint32_t start = 0;  // byte offsets into the text parsed
  std::uint32_t end = 0;
  // For the last name of a path (`a::b::name`), where the path starts; else start.
  std::uint32_t path_start = 0;
  TokenClass colour = TokenClass::Plain;
  NameKind name = NameKind::None;
};

// The tokens of the text the tree was parsed from, in order, not
// overlapping; text between them is plain.
std::vector<CodeToken> code_tokens(const TSTree* tree, std::string_view source);

// The href of a name's definition, written into href; false when the name
// is not linked. `path` is what stands before the name ("a::b" of
// `a::b::name`, generics and all), empty when nothing does.
using NameLinker =
    std::function<bool(NameKind kind, std::string_view name, std::string_view path, std::string& href)>;

// Appends source[from, to) as escaped HTML coloured by tokens. `next` is the
// index of the first token that may reach into the range; it is left at the
// first that reaches past it, so that consecutive ranges (lines) go through
// the tokens once. A token crossing either end is cut there. Names with a
// link become <a> elements when linker is given.
void append_coloured(std::string_view source, std::size_t from, std::size_t to,
                     const std::vector<CodeToken>& tokens, std::size_t& next, const NameLinker* linker,
                     std::string& out);

// Rust code of a documentation block, coloured. Line i (0-based) is wrapped
// in <span class="hidden-line"> when hidden_lines[i] is true (rustdoc's
// hidden doc-test lines, their "# " already taken off by the caller).
void append_highlighted_rust(std::string_view code, std::string& out, const std::vector<bool>& hidden_lines = {});

// The same with names linked to their definitions by linker.
void append_linked_rust(std::string_view code, const NameLinker& linker, std::string& out);

// The one-letter class of a colour, "" for Plain.
std::string_view token_class_name(TokenClass colour);

}  // namespace page
