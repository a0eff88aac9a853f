/*
 * Builds the text of an implementation from the header's pieces and the trait's catalogue items.
 * Each item becomes a stub that still holds placeholder words, which are then replaced by texts
 * worked out once from the header. The output is written piece by piece, header line first.
 */
#include "stubwright/skeleton.h"

#include "stubwright/fail.h"

namespace stubwright {

Substitutions substitutions_for(const ImplHeader& header) {
  Substitutions s;
  s.self_text.append(header.self_type).append(header.self_generics);
  const std::string_view g = header.trait_generics;
  // "<MyValue<'a>>" loses its outer brackets and gives "MyValue<'a>". An empty g must not reach
  // substr, which throws when it starts past the end.
  s.param_text = g.empty() ? header.self_type : g.substr(1, g.size() - 2);
  return s;
}

std::string item_text(const TraitItem& item) {
  std::string text;
  if (item.kind == TraitItemKind::AssociatedType) {
    text.append("    type ").append(item.name).append(" = <#...#>;");
    return text;
  }
  text.append("    fn ").append(item.name);
  if (item.generics) text.append("<").append(*item.generics).append(">");
  text.append("(").append(item.params).append(")");
  if (item.returns) text.append(" -> ").append(*item.returns);
  text.append(" {\n        <#...#>\n    }");
  return text;
}

std::string replace_all(std::string_view text, std::string_view word, std::string_view by) {
  std::string out;
  std::size_t from = 0;
  // The word must not be empty, or find would match at the same place forever.
  for (std::size_t at; (at = text.find(word, from)) != std::string_view::npos; from = at + word.size())
    out.append(text.substr(from, at - from)).append(by);
  out.append(text.substr(from));
  return out;
}

int render_skeleton(common::Output& out, const ImplHeader& header, std::span<const TraitItem> items) {
  std::string line = "impl";
  line.append(header.self_generics).append(" ").append(header.trait_path).append(header.trait_generics);
  line.append(" for ").append(header.self_type).append(header.self_generics).append(" {\n");
  common::write_out(out, line);

  const Substitutions s = substitutions_for(header);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) common::write_out(out, "\n");
    std::string text = item_text(items[i]);
    // The test is on the catalogue text, before SELF could bring a PARAM in.
    if (header.trait_generics.empty() && text.find("PARAM") != std::string::npos)
      return fail(out, "Trait " + std::string(header.trait_path) + " needs a generic argument");
    text = replace_all(text, "SELF", s.self_text);
    text = replace_all(text, "PARAM", s.param_text);
    // RHS needs no generic argument: "impl Add for Foo" gives "rhs: Foo".
    text = replace_all(text, "RHS", s.param_text);
    text += "\n";
    common::write_out(out, text);
  }
  common::write_out(out, "}\n");
  return 0;
}

}  // namespace stubwright
