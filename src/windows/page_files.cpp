/*
 * Looks up a compiled-in file by name and inflates its gzip bytes into a string; an unknown name
 * or damaged data gives a failure.
 */
#include "windows/page_files.hpp"

#include <zlib.h>

#include <algorithm>

namespace quillet::win32 {

namespace {

// Adding 16 makes zlib expect a gzip header and trailer.
constexpr int kGzipWindow = 16 + MAX_WBITS;

Result<std::string> gunzip(std::span<const unsigned char> gzip) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindow) != Z_OK) return fail("the page file cannot be unpacked");
  stream.next_in = const_cast<Bytef*>(gzip.data());
  stream.avail_in = static_cast<uInt>(gzip.size());
  std::string out;
  int status = Z_OK;
  // Truncated input ends this too: with nothing left to read, inflate returns Z_BUF_ERROR.
  while (status == Z_OK) {
    const std::size_t done = out.size();
    // 2000 packed bytes add 8000 per round, 500 the minimum 4096.
    out.resize(done + std::max<std::size_t>(gzip.size() * 4, 4096));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    stream.avail_out = static_cast<uInt>(out.size() - done);
    status = inflate(&stream, Z_NO_FLUSH);
    // Cuts the unwritten tail, so the next round appends right after the data.
    out.resize(out.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return fail("the page file is damaged");
  return out;
}

}  // namespace

Result<std::string> read_embedded(std::span<const EmbeddedFile> files, std::string_view name) {
  const auto found = std::ranges::find(files, name, &EmbeddedFile::name);
  if (found == files.end()) return fail("no such page file");
  return gunzip(found->gzip);
}

}  // namespace quillet::win32
