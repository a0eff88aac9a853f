/*
 * Turns crate root files into one flat, depth-first list of modules. A small lexer cuts source
 * text into tokens, find_mod_declarations picks the `mod` items out of them, and visit_file
 * matches each to files on disk and calls itself on those. The Walk passed down the recursion
 * holds the tree being filled, the real paths already claimed and a single text buffer that each
 * file overwrites, so declarations are copied out as strings before a child is read. Failures go
 * into the tree's problems and the walk carries on.
 */
#include "page/module_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "page/file_reading.h"

namespace page {
namespace {

// Deeper module nesting than this is not followed (a loop of #[path]s is
// caught by the set of files already read; this is for the rest).
constexpr std::size_t max_depth = 64;

bool ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

enum class TokenKind { Ident, Punct, Str, Other };

// The text is a view into the source given to the lexer, so a token must not outlive it. The line
// is the one the token starts on, also for a string that runs over several.
struct Token {
  TokenKind kind;
  std::string_view text;  // an identifier, the punctuation byte, or a string's contents (escapes kept)
  std::size_t line;
};

// Tokens of Rust source as far as `mod` declarations need them; comments
// dropped, literals as single tokens, anything odd passed over a byte at a
// time.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  bool next(Token& t) {
    for (;;) {
      if (at_ >= s_.size()) return false;
      const char c = s_[at_];
      if (c == '\n') {
        ++line_;
        ++at_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++at_;
      } else if (c == '/' && peek(1) == '/') {
        while (at_ < s_.size() && s_[at_] != '\n') ++at_;
      } else if (c == '/' && peek(1) == '*') {
        block_comment();
      } else {
        break;
      }
    }
    const std::size_t start = at_;
    const std::size_t line = line_;
    const char c = s_[at_];
    if (c == '"') {
      t = {TokenKind::Str, quoted(), line};
      return true;
    }
    if (c == '\'') {
      // A character literal, or a lifetime or label ('a) taken as punctuation.
      if (peek(1) == '\\') {
        at_ += 2;
        while (at_ < s_.size() && s_[at_] != '\'' && s_[at_] != '\n') at_ += s_[at_] == '\\' ? 2 : 1;
        if (at_ < s_.size() && s_[at_] == '\'') ++at_;
        t = {TokenKind::Other, s_.substr(start, at_ - start), line};
        return true;
      }
      // The lead byte tells how many bytes the character takes, and only a quote right after it
      // makes a literal. For 'é' the width is 2 and the quote is looked for at offset 3; in `<'a>`
      // offset 2 holds `>`, so just the quote is taken and `a` comes out as an identifier next.
      std::size_t width = 1;
      const unsigned char u = static_cast<unsigned char>(peek(1));
      if (u >= 0xF0) width = 4;
      else if (u >= 0xE0) width = 3;
      else if (u >= 0xC0) width = 2;
      if (peek(1 + width) == '\'' && peek(1) != '\n') {
        at_ += 2 + width;
        t = {TokenKind::Other, s_.substr(start, at_ - start), line};
        return true;
      }
      ++at_;
      t = {TokenKind::Punct, s_.substr(start, 1), line};
      return true;
    }
    if (ident_start(c)) {
      // The token's text still starts at the prefix, so `r#mod` never equals the keyword `mod`
      // below; plain_ident strips it where a name is wanted.
      if (c == 'r' && peek(1) == '#' && ident_start(peek(2))) at_ += 2;  // r#ident
      const std::size_t word = at_;
      while (at_ < s_.size() && ident_char(s_[at_])) ++at_;
      const std::string_view ident = s_.substr(word, at_ - word);
      const bool raw_prefix = ident == "r" || ident == "br" || ident == "cr";
      if (raw_prefix && (peek(0) == '"' || peek(0) == '#')) {
        // The closing quote must be followed by as many hashes as opened the string: in
        // r##"a"#b"## the first inner quote has one hash and is passed over. When no quote follows
        // the hashes, the word falls through as an identifier.
        std::size_t hashes = 0;
        while (peek(hashes) == '#') ++hashes;
        if (peek(hashes) == '"') {
          at_ += hashes + 1;
          const std::size_t body = at_;
          for (;;) {
            if (at_ >= s_.size()) break;
            if (s_[at_] == '\n') ++line_;
            if (s_[at_] == '"' && closes_raw(hashes)) break;
            ++at_;
          }
          const std::size_t end = at_;
          at_ = std::min(s_.size(), at_ + 1 + hashes);
          t = {TokenKind::Str, s_.substr(body, end - body), line};
          return true;
        }
      }
      if ((ident == "b" || ident == "c") && peek(0) == '"') {
        t = {TokenKind::Str, quoted(), line};
        return true;
      }
      if (ident == "b" && peek(0) == '\'') {
        ++at_;
        while (at_ < s_.size() && s_[at_] != '\'' && s_[at_] != '\n') at_ += s_[at_] == '\\' ? 2 : 1;
        if (at_ < s_.size() && s_[at_] == '\'') ++at_;
        t = {TokenKind::Other, s_.substr(start, std::min(at_, s_.size()) - start), line};
        return true;
      }
      t = {TokenKind::Ident, s_.substr(start, at_ - start), line};
      return true;
    }
    if (c >= '0' && c <= '9') {
      while (at_ < s_.size() && (ident_char(s_[at_]) || s_[at_] == '.')) {
        if (s_[at_] == '.' && (peek(1) == '.' || ident_start(peek(1)))) break;  // 0..n, 1.max()
        ++at_;
      }
      t = {TokenKind::Other, s_.substr(start, at_ - start), line};
      return true;
    }
    ++at_;
    t = {TokenKind::Punct, s_.substr(start, 1), line};
    return true;
  }

 private:
  char peek(std::size_t ahead) const { return at_ + ahead < s_.size() ? s_[at_ + ahead] : '\0'; }

  bool closes_raw(std::size_t hashes) const {
    for (std::size_t k = 1; k <= hashes; ++k)
      if (peek(k) != '#') return false;
    return true;
  }

  // Rust's block comments nest: with one comment inside another the depth goes to 2, and only the
  // second closer ends the whole. It is called on an opener, so the depth is 1 before a closer is
  // met.
  void block_comment() {
    std::size_t depth = 0;
    while (at_ < s_.size()) {
      if (s_[at_] == '/' && peek(1) == '*') {
        ++depth;
        at_ += 2;
      } else if (s_[at_] == '*' && peek(1) == '/') {
        at_ += 2;
        if (--depth == 0) return;
      } else {
        if (s_[at_] == '\n') ++line_;
        ++at_;
      }
    }
  }

  // A "..." string from its opening quote; its contents.
  std::string_view quoted() {
    ++at_;
    const std::size_t body = at_;
    while (at_ < s_.size() && s_[at_] != '"') {
      if (s_[at_] == '\n') ++line_;
      // An escaped byte is skipped with its backslash, so an escaped quote does not end the
      // string; an escaped newline would be missed by the count above, hence its own.
      if (s_[at_] == '\\' && at_ + 1 < s_.size()) {
        if (s_[at_ + 1] == '\n') ++line_;
        ++at_;
      }
      ++at_;
    }
    const std::size_t end = std::min(at_, s_.size());
    if (at_ < s_.size()) ++at_;
    return s_.substr(body, end - body);
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

std::string_view plain_ident(std::string_view word) { return word.starts_with("r#") ? word.substr(2) : word; }

std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The path without "." parts, and "x/.." taken away (as written, links or not).
std::string normal_path(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    // Only a real name before it can be cancelled by "..": "/a/b/../c" becomes "/a/c", while the
    // leading ones of "../../x" stay. Empty parts from doubled or trailing slashes are dropped.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != "." && !part.empty()) {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out = !path.empty() && path.front() == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : "/") + parts[i];
  return out.empty() ? "." : out;
}

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string real_path(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

struct Walk {
  ModuleTree& tree;
  std::set<std::string> seen;  // real paths of files read
  std::string text;
};

// A module file, whose children are found in `children_dir`; false when it
// cannot be read.
bool visit_file(Walk& walk, const std::string& path, const std::string& children_dir, const std::string& module_path,
                std::size_t depth) {
  std::string error;
  if (!read_whole_file(path, walk.text, error)) {
    walk.tree.problems.push_back(path + ": " + error);
    return false;
  }
  const std::size_t file = walk.tree.files.size();
  walk.tree.files.push_back({path});
  const std::vector<ModDeclaration> declarations = find_mod_declarations(walk.text);
  const std::string file_dir = dir_of(path);
  for (const ModDeclaration& d : declarations) {
    std::string inline_prefix;  // "a::b::" of the inline modules around it
    std::size_t inline_depth = 0;
    // With inline_path "a/b" this gives the prefix "a::b::" and a depth of 2, so `mod c;` in
    // there, in a file for module x, is "x::a::b::c", three levels below x.
    for (std::size_t at = 0; !d.inline_path.empty() && at <= d.inline_path.size();) {
      std::size_t slash = d.inline_path.find('/', at);
      if (slash == std::string::npos) slash = d.inline_path.size();
      inline_prefix += d.inline_path.substr(at, slash - at) + "::";
      ++inline_depth;
      at = slash + 1;
    }
    const std::string child_path = (module_path.empty() ? "" : module_path + "::") + inline_prefix + d.name;
    ModuleEntry entry{child_path, d.name, depth + 1 + inline_depth, file, d.has_body, d.line};
    if (d.has_body) {
      walk.tree.modules.push_back(std::move(entry));
      continue;
    }
    // Depth 64 is still followed; a file module deeper than that gets neither an entry nor a
    // problem. Inline modules were recorded above whatever their depth.
    if (depth + 1 + inline_depth > max_depth) continue;
    const std::string inline_dir = d.inline_dir.empty()          ? children_dir
                                   : d.inline_dir.front() == '/' ? d.inline_dir
                                                                 : children_dir + "/" + d.inline_dir;
    // Outside inline modules a path is relative to the file's own folder.
    const std::string base = d.inline_path.empty() ? file_dir : inline_dir;
    auto at_path = [&](const std::string& p) { return normal_path(p.front() == '/' ? p : base + "/" + p); };
    std::string found;
    std::string grandchildren;
    // A file loaded by a path owns its folder, as a mod.rs does.
    if (!d.path_attribute.empty()) {
      found = at_path(d.path_attribute);
      grandchildren = dir_of(found);
    } else if (const std::string flat = normal_path(inline_dir + "/" + d.name + ".rs"); is_file(flat)) {
      // The flat file is tried first, so it wins if both exist. In either case children of module
      // foo are looked for in foo/ below this folder.
      found = flat;
      grandchildren = inline_dir + "/" + d.name;
    } else if (const std::string nested = normal_path(inline_dir + "/" + d.name + "/mod.rs"); is_file(nested)) {
      found = nested;
      grandchildren = inline_dir + "/" + d.name;
    }
    // The paths of its cfg_attrs are modules of that name too (one per
    // platform, say), each file that is there.
    std::vector<std::pair<std::string, std::string>> files;  // file, folder of its children
    if (!found.empty() && is_file(found)) files.emplace_back(found, grandchildren);
    // With a plain #[path] the cfg_attr paths are not considered; otherwise they are added to the
    // file found by name, each path once.
    if (d.path_attribute.empty()) {
      for (const std::string& p : d.cfg_paths) {
        const std::string other = at_path(p);
        if (is_file(other) && std::none_of(files.begin(), files.end(), [&](const auto& f) { return f.first == other; })) {
          files.emplace_back(other, dir_of(other));
        }
      }
    }
    if (files.empty()) {
      std::string tried = d.path_attribute.empty() ? d.name + ".rs or " + d.name + "/mod.rs" : found;
      for (const std::string& p : d.cfg_paths) tried += " or " + at_path(p);
      walk.tree.problems.push_back(path + ":" + std::to_string(d.line) + ": no file for module " + d.name + " (" +
                                   tried + ")");
      continue;
    }
    for (const auto& [file_path, folder] : files) {
      const std::string real = real_path(file_path);
      ModuleEntry one = entry;
      // The real path is claimed before the file is read, so a loop of modules stops here; a
      // repeated file gets an entry but its own declarations are not followed again.
      if (!walk.seen.insert(real).second) {
        // A file loaded twice (two bins, a #[path] loop): shown once.
        for (std::size_t f = 0; f < walk.tree.files.size(); ++f) {
          if (real_path(walk.tree.files[f].path) == real) one.file = f;
        }
        walk.tree.modules.push_back(std::move(one));
        continue;
      }
      one.file = walk.tree.files.size();
      // The entry goes in before its children to keep depth-first order, and is found again by
      // index, as the recursion grows the vector and would invalidate a reference. Its file number
      // is a forecast: visit_file appends the file first thing, or fails without appending, and
      // then the number is withdrawn.
      const std::size_t at = walk.tree.modules.size();
      walk.tree.modules.push_back(std::move(one));
      if (!visit_file(walk, file_path, folder, child_path, depth + 1 + inline_depth)) {
        walk.tree.modules[at].file = no_file;
      }
    }
  }
  return true;
}

}  // namespace

// Works on tokens and brace depth, not on a grammar: a `mod` word, a name and then `;` or `{` make
// a declaration. Attributes collect in the pending variables until the item they precede is
// reached, and inline_modules is the stack of `mod` blocks now open.
std::vector<ModDeclaration> find_mod_declarations(std::string_view source) {
  std::vector<ModDeclaration> found;
  Lexer lexer(source);
  // From the attributes before the next item.
  std::string pending_path;
  std::vector<std::string> pending_cfg_paths;
  auto clear_pending = [&] {
    pending_path.clear();
    pending_cfg_paths.clear();
  };
  struct Open {
    std::size_t depth;
    std::string name;
    std::string dir;  // its part of the folder: its name, or its #[path]
  };
  std::vector<Open> inline_modules;
  std::size_t depth = 0;
  // Names or folders of the open blocks joined by "/". An absolute folder drops what came before
  // it: "a", "/s", "b" give "/s/b".
  auto joined = [&](bool dirs) {
    std::string p;
    for (const Open& o : inline_modules) {
      const std::string& part = dirs ? o.dir : o.name;
      if (dirs && !part.empty() && part.front() == '/') {
        p = part;
      } else {
        p += (p.empty() ? "" : "/") + part;
      }
    }
    return p;
  };
  Token t{};
  std::vector<Token> pending;  // a lookahead of a few tokens
  auto take = [&](Token& out) {
    if (!pending.empty()) {
      out = pending.front();
      pending.erase(pending.begin());
      return true;
    }
    return lexer.next(out);
  };
  // Shows the token n places ahead, 0 being the next one, without consuming it: what it reads
  // waits in pending, which take empties before it asks the lexer again. False when the source
  // ends sooner.
  auto look = [&](std::size_t n, Token& out) {
    while (pending.size() <= n) {
      Token more;
      if (!lexer.next(more)) return false;
      pending.push_back(more);
    }
    out = pending[n];
    return true;
  };
  auto is_punct = [](const Token& x, std::string_view p) { return x.kind == TokenKind::Punct && x.text == p; };
  while (take(t)) {
    if (is_punct(t, "#")) {
      Token a, b, c, d, e;
      std::size_t k = 0;
      if (look(k, a) && is_punct(a, "!")) ++k;  // inner attribute
      if (!look(k, b) || !is_punct(b, "[")) continue;
      const bool has_name = look(k + 1, c) && c.kind == TokenKind::Ident;
      if (has_name && c.text == "path" && look(k + 2, d) && is_punct(d, "=") && look(k + 3, e) &&
          e.kind == TokenKind::Str) {
        pending_path = std::string(e.text);
      }
      const bool cfg_attr = has_name && c.text == "cfg_attr";
      // Past the attribute's brackets, so that nothing inside counts; in a
      // cfg_attr, each `path = "..."` is a place the module may be.
      for (std::size_t skip = 0; skip <= k; ++skip) take(t);
      // The opening bracket was taken just above. Only punctuation tokens count, so a "]" inside a
      // string cannot end the attribute early.
      std::size_t brackets = 1;
      while (brackets > 0 && take(t)) {
        if (cfg_attr && t.kind == TokenKind::Ident && t.text == "path" && look(0, d) && is_punct(d, "=") &&
            look(1, e) && e.kind == TokenKind::Str) {
          pending_cfg_paths.emplace_back(e.text);
          take(t);
          take(t);
          continue;
        }
        if (t.kind != TokenKind::Punct) continue;
        if (t.text == "[") ++brackets;
        if (t.text == "]") --brackets;
      }
      // The pending paths are kept, so several attributes and words such as `pub` may stand
      // between a path and its `mod`.
      continue;
    }
    if (t.kind == TokenKind::Ident && t.text == "mod") {
      Token name, after;
      if (look(0, name) && name.kind == TokenKind::Ident && look(1, after) && (is_punct(after, ";") || is_punct(after, "{"))) {
        // Built while t is still the `mod` token, for its line, and before the module joins the
        // stack, so both joined paths name the enclosing modules only.
        ModDeclaration d{std::string(plain_ident(name.text)), joined(false), joined(true), pending_path,
                         pending_cfg_paths, after.text == "{", t.line};
        // The paths belong to this declaration; kept longer, they would pass to the first module
        // in its body.
        clear_pending();
        take(t);
        take(t);
        if (d.has_body) {
          // Raised before it is stored: the block is closed by the brace met at this same depth.
          // For a `mod` at the top level that is 1.
          ++depth;
          inline_modules.push_back({depth, d.name, d.path_attribute.empty() ? d.name : d.path_attribute});
        }
        found.push_back(std::move(d));
        continue;
      }
    }
    if (t.kind != TokenKind::Punct) continue;
    if (t.text == ";") {
      clear_pending();
    } else if (t.text == "{") {
      clear_pending();
      ++depth;
    } else if (t.text == "}") {
      clear_pending();
      if (!inline_modules.empty() && inline_modules.back().depth == depth) inline_modules.pop_back();
      if (depth > 0) --depth;
    }
  }
  return found;
}

ModuleTree find_module_tree(const std::vector<ModuleRoot>& roots) {
  ModuleTree tree;
  Walk walk{tree, {}, {}};
  for (const ModuleRoot& root : roots) {
    const std::string real = real_path(root.src_path);
    // A root already loaded, as a module of an earlier root or as an earlier root, gets no entry
    // of its own.
    if (!walk.seen.insert(real).second) continue;
    const std::size_t at = tree.modules.size();
    tree.modules.push_back({"", root.name, 0, tree.files.size(), false, 0});
    if (!is_file(root.src_path)) {
      tree.problems.push_back(root.src_path + ": " + std::strerror(ENOENT));
      tree.modules[at].file = no_file;
    } else if (!visit_file(walk, root.src_path, dir_of(root.src_path), "", 0)) {
      // A crate root owns its folder, like a mod.rs.
      tree.modules[at].file = no_file;
    }
    if (tree.modules[at].file == no_file) ++tree.roots_missing;
  }
  return tree;
}

}  // namespace page
