// Placeholder until the inline parser lands.
#include "markdown/document.h"

namespace markdown {

void parse_inline(Document&, std::string& out, std::string_view text, int) { escape_text(out, text); }

}  // namespace markdown
