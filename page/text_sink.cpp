/*
 * Gathers text in memory and writes it out once 64 KiB have built up; after a failed write, later
 * text is dropped and finish returns that first error.
 */
#include "page/text_sink.h"

#include <cerrno>

#include "page/site_folder.h"

namespace page {
namespace {

constexpr std::size_t spill_size = 64 * 1024;

void write_out(TextSink& sink) {
  if (sink.error == 0 && !write_all(sink.fd, sink.text)) sink.error = errno != 0 ? errno : EIO;
  sink.text.clear();
}

}  // namespace

void spill(TextSink& sink) {
  if (sink.fd >= 0 && sink.text.size() >= spill_size) write_out(sink);
}

int finish(TextSink& sink) {
  if (sink.fd >= 0) write_out(sink);
  return sink.error;
}

}  // namespace page
