/*
 * Colours Rust source in two stages. The first walks the syntax tree once and flattens it into
 * tokens in source order that never overlap, each with a colour and, for a name that may be
 * linked, the kind of thing to look for. The second writes a byte range of the source as escaped
 * HTML, putting spans or links around the tokens, and can be called range after range with a
 * shared position in the token list. Tables indexed by grammar symbol, built on first use, spare
 * the walk any string comparison.
 */
#include "page/highlight.h"

#include <array>
#include <cstring>

#include "page/escape.h"
#include "page/syntax_tree.h"

namespace page {
namespace {

// Empty text counts as blank, so tokens that touch pass too; a newline does not.
bool only_blanks(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// What the walk does with a node of a symbol.
enum class Rule : std::uint8_t {
  Descend,        // look at its children
  Whole,          // one token for the whole node, children not looked at
  Leaf,           // a token of the rule's colour
  Identifier,     // colour and link decided by where it stands
  TypeIdentifier,
  FieldIdentifier,
  Bang,           // "!": a macro's when it ends a macro invocation's name
};

struct SymbolRule {
  Rule rule = Rule::Descend;
  TokenClass colour = TokenClass::Plain;
};

// Matched against the grammar's anonymous tokens only. A word such as `union` that the parser
// reads as an identifier follows the identifier rules instead.
constexpr std::string_view keywords[] = {
    "as",     "async",  "await",  "break",  "const", "continue", "default", "dyn",   "else",
    "enum",   "extern", "fn",     "for",    "gen",   "if",       "impl",    "in",    "let",
    "loop",   "macro_rules!", "match", "mod", "move", "pub",     "raw",     "ref",   "return",
    "static", "struct", "trait",  "type",   "union", "unsafe",   "use",     "where", "while",
    "yield",  "try",
};

struct NamedRule {
  std::string_view name;
  SymbolRule rule;
};

constexpr NamedRule named_rules[] = {
    {"line_comment", {Rule::Whole, TokenClass::Comment}},
    {"block_comment", {Rule::Whole, TokenClass::Comment}},
    {"shebang", {Rule::Whole, TokenClass::Comment}},
    {"string_literal", {Rule::Whole, TokenClass::String}},
    {"raw_string_literal", {Rule::Whole, TokenClass::String}},
    {"char_literal", {Rule::Whole, TokenClass::String}},
    {"integer_literal", {Rule::Leaf, TokenClass::Number}},
    {"float_literal", {Rule::Leaf, TokenClass::Number}},
    {"boolean_literal", {Rule::Whole, TokenClass::Number}},
    {"attribute_item", {Rule::Whole, TokenClass::Attribute}},
    {"inner_attribute_item", {Rule::Whole, TokenClass::Attribute}},
    {"lifetime", {Rule::Whole, TokenClass::Lifetime}},
    {"primitive_type", {Rule::Leaf, TokenClass::Type}},
    {"self", {Rule::Leaf, TokenClass::Keyword}},
    {"crate", {Rule::Leaf, TokenClass::Keyword}},
    {"super", {Rule::Leaf, TokenClass::Keyword}},
    {"mutable_specifier", {Rule::Leaf, TokenClass::Keyword}},
    {"metavariable", {Rule::Leaf, TokenClass::Macro}},
    {"identifier", {Rule::Identifier, TokenClass::Plain}},
    {"type_identifier", {Rule::TypeIdentifier, TokenClass::Type}},
    {"field_identifier", {Rule::FieldIdentifier, TokenClass::Plain}},
};

// The symbols the identifier rules look at around a name.
enum class Around : std::uint8_t {
  Other,
  FunctionItem,       // function_item, function_signature_item
  MacroDefinition,
  MacroInvocation,
  Call,               // call_expression, generic_function
  ScopedIdentifier,   // scoped_identifier, scoped_type_identifier
  FieldExpression,
  Definition,         // items whose `name` defines the name
  TypeParameter,      // type_parameters and the parameters in them
  Use,                // use_declaration and the lists and clauses in it
};

constexpr std::pair<std::string_view, Around> around_names[] = {
    {"function_item", Around::FunctionItem},
    {"function_signature_item", Around::FunctionItem},
    {"macro_definition", Around::MacroDefinition},
    {"macro_invocation", Around::MacroInvocation},
    {"call_expression", Around::Call},
    {"generic_function", Around::Call},
    {"scoped_identifier", Around::ScopedIdentifier},
    {"scoped_type_identifier", Around::ScopedIdentifier},
    {"field_expression", Around::FieldExpression},
    {"struct_item", Around::Definition},
    {"enum_item", Around::Definition},
    {"union_item", Around::Definition},
    {"trait_item", Around::Definition},
    {"type_item", Around::Definition},
    {"associated_type", Around::Definition},
    {"mod_item", Around::Definition},
    {"const_item", Around::Definition},
    {"static_item", Around::Definition},
    {"enum_variant", Around::Definition},
    {"field_declaration", Around::Definition},
    {"const_parameter", Around::TypeParameter},
    {"type_parameters", Around::TypeParameter},
    {"constrained_type_parameter", Around::TypeParameter},
    {"optional_type_parameter", Around::TypeParameter},
    {"use_declaration", Around::Use},
    {"use_list", Around::Use},
    {"scoped_use_list", Around::Use},
    {"use_as_clause", Around::Use},
};

// Both vectors have one entry per symbol of the grammar. The field ids are kept beside them so
// that a node's place in its parent is an integer comparison.
struct Tables {
  std::vector<SymbolRule> rules;    // by symbol
  std::vector<Around> around;       // by symbol
  TSFieldId name = 0, macro = 0, function = 0, field = 0, path = 0, alias = 0;
};

// Built once, on the first call; initialisation of a function-local static is thread-safe, and the
// tables are read-only afterwards.
const Tables& tables() {
  static const Tables built = [] {
    Tables t;
    const TSLanguage* language = rust_language();
    const std::uint32_t count = ts_language_symbol_count(language);
    t.rules.resize(count);
    t.around.resize(count, Around::Other);
    // Goes through every symbol id rather than asking for an id by name, so ids that share a name
    // all get the rule. A symbol that no table mentions keeps Descend and Other, and the walk
    // simply passes through it.
    for (TSSymbol s = 0; s < count; ++s) {
      const std::string_view name = ts_language_symbol_name(language, s);
      if (ts_language_symbol_type(language, s) == TSSymbolTypeAnonymous) {
        for (const std::string_view k : keywords)
          if (name == k) t.rules[s] = {Rule::Leaf, TokenClass::Keyword};
        if (name == "!") t.rules[s] = {Rule::Bang, TokenClass::Macro};
        continue;
      }
      for (const NamedRule& r : named_rules)
        if (name == r.name) t.rules[s] = r.rule;
      for (const auto& [around_name, around] : around_names)
        if (name == around_name) t.around[s] = around;
    }
    const auto field = [&](const char* name) {
      return ts_language_field_id_for_name(language, name, static_cast<std::uint32_t>(std::strlen(name)));
    };
    t.name = field("name");
    t.macro = field("macro");
    t.function = field("function");
    t.field = field("field");
    t.path = field("path");
    t.alias = field("alias");
    return t;
  }();
  return built;
}

// Naming convention stands in for type knowledge: an ASCII capital marks a type, a variant or a
// constant. Other scripts count as lower case.
bool starts_upper(std::string_view text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }

// Where the walk stands: the symbol of each node above and the field each
// is in within its own parent.
struct Frame {
  Around around = Around::Other;
  // Recorded only for scoped identifiers and field expressions, the two parents whose own role
  // matters to the names inside them; 0 for the rest.
  TSFieldId field = 0;
  // For a scoped identifier this is where its path begins, which gives a name's token its
  // path_start.
  std::uint32_t start = 0;
};

struct Placed {
  TokenClass colour = TokenClass::Plain;
  NameKind name = NameKind::None;
};

// Decides by the parent, and where that is a scoped path, by the grandparent too. In `Foo::new()`,
// `new` is the name of a path that is the function of a call, so it is a function; `Foo` is the
// path part and starts with a capital, so it is a type. Names being defined get NameKind::None, as
// a link there would lead to itself.
Placed place_identifier(const Tables& t, std::string_view text, const std::vector<Frame>& frames,
                        TSFieldId field) {
  const Around parent = frames.empty() ? Around::Other : frames.back().around;
  // The last frame is the direct parent, so the grandparent is the one before it; a node near the
  // root may have none.
  const Frame* grand = frames.size() >= 2 ? &frames[frames.size() - 2] : nullptr;
  const bool upper = starts_upper(text);
  switch (parent) {
    case Around::FunctionItem:
      if (field == t.name) return {TokenClass::Function, NameKind::None};
      break;
    case Around::MacroDefinition:
      if (field == t.name) return {TokenClass::Macro, NameKind::None};
      break;
    case Around::MacroInvocation:
      if (field == t.macro) return {TokenClass::Macro, NameKind::Macro};
      break;
    case Around::Call:
      if (field == t.function) return {TokenClass::Function, NameKind::Value};
      break;
    case Around::Definition:
      if (field == t.name) return {upper ? TokenClass::Type : TokenClass::Plain, NameKind::None};
      break;
    case Around::ScopedIdentifier: {
      if (field == t.name) {
        // The last frame's field says what the whole path is to the call: the called function, not
        // merely something inside it.
        if (grand != nullptr && grand->around == Around::Call && frames.back().field == t.function) {
          return {TokenClass::Function, NameKind::Value};
        }
        if (grand != nullptr && grand->around == Around::MacroInvocation) return {TokenClass::Macro, NameKind::Macro};
        // An import can bring in an item of any kind, so the lookup is not narrowed.
        if (grand != nullptr && grand->around == Around::Use) return {upper ? TokenClass::Type : TokenClass::Plain, NameKind::Any};
        return {upper ? TokenClass::Type : TokenClass::Plain, NameKind::Value};
      }
      // A segment before the last `::` can hold further names: capitalised it is looked up as a
      // type, otherwise as a module.
      if (field == t.path) return {upper ? TokenClass::Type : TokenClass::Plain, upper ? NameKind::Type : NameKind::Module};
      break;
    }
    case Around::Use:
      // The name after `as` is introduced here, so it has nothing to link to.
      if (field == t.alias) return {upper ? TokenClass::Type : TokenClass::Plain, NameKind::None};
      return {upper ? TokenClass::Type : TokenClass::Plain, NameKind::Any};
    default:
      break;
  }
  // Reached when the parent settles nothing. A capitalised name such as `None` is still worth a
  // lookup; a lower-case one, often a local variable, gets neither colour nor link.
  if (upper) return {TokenClass::Type, NameKind::Value};
  return {};
}

Placed place_type_identifier(const Tables& t, const std::vector<Frame>& frames, TSFieldId field) {
  const Around parent = frames.empty() ? Around::Other : frames.back().around;
  if (parent == Around::Definition && field == t.name) return {TokenClass::Type, NameKind::None};
  // Only direct children of the parameter nodes stop here. In `T: Shared` the bound sits one node
  // deeper, so `Shared` can still be linked.
  if (parent == Around::TypeParameter) return {TokenClass::Type, NameKind::None};
  return {TokenClass::Type, NameKind::Type};
}

// Only a called field counts: in `a.len()` the field expression is the call's function, so `len`
// is a method, while the field in `a.len` stays plain.
Placed place_field_identifier(const Tables& t, const std::vector<Frame>& frames, TSFieldId field) {
  if (frames.size() < 2 || field != t.field || frames.back().around != Around::FieldExpression) return {};
  const Frame& call = frames[frames.size() - 2];
  if (call.around == Around::Call && frames.back().field == t.function) return {TokenClass::Function, NameKind::Method};
  return {};
}

}  // namespace

std::string_view token_class_name(TokenClass colour) {
  static constexpr std::array<std::string_view, 10> names = {"", "k", "s", "c", "n", "t", "f", "m", "a", "l"};
  // Indexed by the enum's value, so the order and number of names must follow TokenClass. The
  // empty first name is how append_coloured knows to write no span.
  return names[static_cast<std::size_t>(colour)];
}

// Visits nodes in preorder with a cursor instead of recursion, so deep nesting does not use up the
// call stack. A node either becomes a token or has its children visited, never both, which keeps
// the tokens sorted and free of overlap. A null tree gives no tokens.
std::vector<CodeToken> code_tokens(const TSTree* tree, std::string_view source) {
  std::vector<CodeToken> tokens;
  if (tree == nullptr) return tokens;
  const Tables& t = tables();
  // About one token in five to six bytes of real code.
  tokens.reserve(source.size() / 6 + 16);
  std::vector<Frame> frames;
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    const TSSymbol symbol = ts_node_symbol(node);
    const SymbolRule rule = symbol < t.rules.size() ? t.rules[symbol] : SymbolRule{};
    const std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
    // Looking up a node's field costs more than the rest of its visit, so
    // only names and the nodes whose field the names ask about get it.
    const auto field_here = [&] { return ts_tree_cursor_current_field_id(&cursor); };
    bool descend = false;
    Placed placed;
    switch (rule.rule) {
      case Rule::Descend:
        descend = true;
        break;
      case Rule::Whole:
        placed.colour = rule.colour;
        break;
      case Rule::Leaf:
        // A leaf rule colours only a childless node; one with children leaves the colouring to
        // them.
        if (ts_node_child_count(node) == 0) placed.colour = rule.colour;
        else descend = true;
        break;
      case Rule::Identifier:
        placed = place_identifier(t, source.substr(start, end - start), frames, field_here());
        break;
      case Rule::TypeIdentifier:
        placed = place_type_identifier(t, frames, field_here());
        break;
      case Rule::FieldIdentifier:
        placed = place_field_identifier(t, frames, field_here());
        break;
      case Rule::Bang:
        // The same "!" is also the negation operator, which must stay plain.
        if (!frames.empty() && frames.back().around == Around::MacroInvocation) placed.colour = TokenClass::Macro;
        break;
    }
    // For `vec![1]` the name's token ends at 3 and the bang starts there, so the token grows to 4.
    // With a blank between them the bang becomes a token of its own.
    if (rule.rule == Rule::Bang && placed.colour == TokenClass::Macro && !tokens.empty() &&
        tokens.back().end == start && tokens.back().colour == TokenClass::Macro) {
      // `name!` as one token.
      tokens.back().end = end;
    } else if ((placed.colour != TokenClass::Plain || placed.name != NameKind::None) && end > start) {
      // For `beta::x::name` starting at byte 10, `name` becomes a token from 19 to 23 with
      // path_start 10. A name that opens its path, like `beta`, keeps path_start equal to start.
      std::uint32_t path_start = start;
      if (placed.name != NameKind::None && !frames.empty() && frames.back().around == Around::ScopedIdentifier &&
          frames.back().start < start) {
        path_start = frames.back().start;
      }
      tokens.push_back({start, end, path_start, placed.colour, placed.name});
    }
    if (descend) {
      const Around around = symbol < t.around.size() ? t.around[symbol] : Around::Other;
      const bool asked = around == Around::ScopedIdentifier || around == Around::FieldExpression;
      const TSFieldId field = asked ? field_here() : TSFieldId{0};
      if (ts_tree_cursor_goto_first_child(&cursor)) {
        // Frames mirror the cursor's depth: one is pushed for each step down and popped for each
        // step up, so the last frame is always the current node's parent.
        frames.push_back({around, field, start});
        continue;
      }
    }
    bool more = true;
    // Climbs until some ancestor has a next sibling. At the root neither move succeeds, which ends
    // the walk.
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        more = false;
        break;
      }
      frames.pop_back();
    }
    if (!more) break;
  }
  // The cursor owns memory of the C library, so the loop leaves by `break` rather than by a
  // return.
  ts_tree_cursor_delete(&cursor);
  return tokens;
}

// Writes exactly the bytes from `from` up to `to`. `next` carries the place in the token list
// between calls, so the ranges must be passed in ascending order; starting it at 0 and going line
// by line costs one pass over the tokens in total.
void append_coloured(std::string_view source, std::size_t from, std::size_t to,
                     const std::vector<CodeToken>& tokens, std::size_t& next, const NameLinker* linker,
                     std::string& out) {
  std::string href;
  std::size_t at = from;
  while (next < tokens.size() && tokens[next].end <= from) ++next;
  std::size_t i = next;
  for (; i < tokens.size() && tokens[i].start < to; ++i) {
    const CodeToken& token = tokens[i];
    // A token may reach past either end of the range, as a block comment over several lines does;
    // only the part inside is written.
    const std::size_t start = std::max<std::size_t>(token.start, from);
    std::size_t end = std::min<std::size_t>(token.end, to);
    if (start > at) append_escaped(source.substr(at, start - at), out);
    const std::string_view text = source.substr(start, end - start);
    const std::string_view cls = token_class_name(token.colour);
    href.clear();
    // The linker is asked for `vec`, not `vec!`, though the link's text keeps the bang.
    const std::string_view name = text.ends_with('!') ? text.substr(0, text.size() - 1) : text;
    std::string_view path;
    // Cut from the whole source, so a path that began on an earlier line is still complete; the
    // trailing `::` is trimmed, leaving "beta::x".
    if (token.path_start < token.start) {
      path = source.substr(token.path_start, token.start - token.path_start);
      while (!path.empty() && (path.back() == ':' || path.back() == ' ' || path.back() == '\n')) path.remove_suffix(1);
    }
    // A clipped token is never linked, since one name would then turn into several links. `href`
    // is used only when the linker returns true.
    const bool linked = token.name != NameKind::None && linker != nullptr && token.start >= from &&
                        token.end <= to && (*linker)(token.name, name, path, href);
    if (linked) {
      out += "<a href=\"";
      append_escaped(href, out);
      out += cls.empty() ? "\">" : "\" class=\"";
      if (!cls.empty()) {
        out += cls;
        out += "\">";
      }
      append_escaped(text, out);
      out += "</a>";
    } else if (!cls.empty()) {
      // Tokens of one colour with only blanks between (`pub fn`, `&mut self`)
      // share one span: every element is dear on a large page.
      std::size_t span_end = end;
      // In `pub fn`, tokens 0 to 3 and 4 to 6 become one span from 0 to 6. A token that could
      // carry a link is not absorbed, nor one that ends beyond the range, and a newline stops the
      // run.
      while (span_end == tokens[i].end && i + 1 < tokens.size() && tokens[i + 1].colour == token.colour &&
             tokens[i + 1].name == NameKind::None && tokens[i + 1].end <= to &&
             only_blanks(source.substr(span_end, tokens[i + 1].start - span_end))) {
        ++i;
        span_end = tokens[i].end;
      }
      out += "<span class=\"";
      out += cls;
      out += "\">";
      append_escaped(source.substr(start, span_end - start), out);
      out += "</span>";
      // The swallowed tokens are already written, so the position must move past them too.
      end = span_end;
    } else {
      append_escaped(text, out);
    }
    at = end;
    // This token goes on in the next range, so the index stays on it: a comment from 4 to 20 cut
    // at 10 is resumed by the next call, which writes 10 to 20 in a span of its own.
    if (tokens[i].end > to) break;
  }
  next = i;
  // Plain text after the last token; with no tokens at all, this writes the whole range.
  if (at < to) append_escaped(source.substr(at, to - at), out);
}

namespace {

// Parses the code as a whole, so constructs over several lines are coloured correctly, but writes
// it by line. Each call closes its own spans, so a hidden line's wrapper always nests properly
// around them.
void append_rust(std::string_view code, const NameLinker* linker, const std::vector<bool>& hidden_lines,
                 std::string& out) {
  // Declared before the tree, so it is destroyed after it.
  const ParseScope scope;
  const SyntaxTree tree = parse_rust(code);
  const std::vector<CodeToken> tokens = code_tokens(tree.get(), code);
  std::size_t next = 0;
  std::size_t at = 0;
  for (std::size_t line = 0; at < code.size(); ++line) {
    const std::size_t nl = code.find('\n', at);
    // The newline belongs to its line, so it falls inside the hidden span and no empty line is
    // left when that is not displayed. A last line without a newline ends with the code.
    const std::size_t end = nl == std::string_view::npos ? code.size() : nl + 1;
    // Line numbers count from 0, and lines beyond the end of the vector are shown; an empty vector
    // hides nothing.
    const bool hidden = line < hidden_lines.size() && hidden_lines[line];
    if (hidden) out += "<span class=\"hidden-line\">";
    append_coloured(code, at, end, tokens, next, linker, out);
    if (hidden) out += "</span>";
    at = end;
  }
}

}  // namespace

void append_highlighted_rust(std::string_view code, std::string& out, const std::vector<bool>& hidden_lines) {
  // Without a linker, names get their colour only.
  append_rust(code, nullptr, hidden_lines, out);
}

void append_linked_rust(std::string_view code, const NameLinker& linker, std::string& out) {
  append_rust(code, &linker, {}, out);
}

}  // namespace page
