// The renderer beside md4c-html, in one process on the same bytes: trials
// alternate between the two (which goes first alternates too), and the
// medians are compared.
//   peer_side_by_side [--trials N] FILE...
// A FILE ending in ".blocks" is many small documents, each ended by a NUL
// byte, rendered one at a time (as leafpress renders its blocks); any other
// FILE is one document. Build the inputs with make_peer_inputs.py.
#include <md4c-html.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/markdown.h"

namespace {

// The extensions nearest to the renderer's: tables, strikethrough, bare
// links, raw HTML not passed through; XHTML's self-closing forms.
constexpr unsigned peer_parser_flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS | MD_FLAG_NOHTML;
constexpr unsigned peer_render_flags = MD_HTML_FLAG_XHTML;

void append_to(const MD_CHAR* text, MD_SIZE size, void* out) { static_cast<std::string*>(out)->append(text, size); }

void render_ours(const std::vector<std::string_view>& docs, std::string& out) {
  for (const std::string_view doc : docs) {
    out.clear();
    markdown::render(doc, out);
  }
}

void render_peer(const std::vector<std::string_view>& docs, std::string& out) {
  for (const std::string_view doc : docs) {
    out.clear();
    md_html(doc.data(), static_cast<MD_SIZE>(doc.size()), append_to, &out, peer_parser_flags, peer_render_flags);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename F>
double seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 15;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trials" && i + 1 < argc) {
      trials = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: peer_side_by_side [--trials N] FILE...\n");
    return 2;
  }
  std::printf("%-24s %8s %7s %10s %9s %10s %9s %7s\n", "input", "MB", "docs", "ours ms", "MB/s", "md4c ms", "MB/s",
              "ratio");
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    std::ostringstream read;
    read << in.rdbuf();
    const std::string data = read.str();
    std::vector<std::string_view> docs;
    if (file.ends_with(".blocks")) {
      for (std::size_t at = 0; at < data.size();) {
        std::size_t end = data.find('\0', at);
        if (end == std::string::npos) end = data.size();
        docs.emplace_back(data.data() + at, end - at);
        at = end + 1;
      }
    } else {
      docs.emplace_back(data);
    }
    std::size_t bytes = 0;
    for (const std::string_view doc : docs) bytes += doc.size();
    std::string ours_out, peer_out;
    render_ours(docs, ours_out);  // warm-up: caches, and each buffer at its full size
    render_peer(docs, peer_out);
    std::vector<double> ours, peer;
    for (int t = 0; t < trials; ++t) {
      if (t % 2 == 0) {
        ours.push_back(seconds([&] { render_ours(docs, ours_out); }));
        peer.push_back(seconds([&] { render_peer(docs, peer_out); }));
      } else {
        peer.push_back(seconds([&] { render_peer(docs, peer_out); }));
        ours.push_back(seconds([&] { render_ours(docs, ours_out); }));
      }
    }
    const double o = median(ours), p = median(peer), mb = static_cast<double>(bytes) / 1e6;
    const std::string name = file.substr(file.find_last_of('/') + 1);
    std::printf("%-24s %8.1f %7zu %10.2f %9.0f %10.2f %9.0f %6.2fx\n", name.c_str(), mb, docs.size(), o * 1e3, mb / o,
                p * 1e3, mb / p, o / p);
  }
  return 0;
}
