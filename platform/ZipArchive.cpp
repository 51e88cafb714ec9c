/*
 * Reads and writes zip packages through libzip. The reading side holds one archive handle from a
 * successful open until it is closed, and inflates an entry in pieces under a size limit. The
 * writing side is a free function that shares no state with it: it queues the parts and produces
 * the file in one final close. Failures come back as false with a text.
 */
#include "platform/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace vellamora {

ZipArchive::~ZipArchive() { Close(); }

bool ZipArchive::Open(const std::filesystem::path& path, std::string& error) {
  // An archive still open is released first, so a failed open leaves the object closed, not on the
  // earlier file.
  Close();
  int code = 0;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive_) {
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, code);
    error = zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    return false;
  }
  return true;
}

void ZipArchive::Close() {
  // Discarding frees the handle without writing; the archive was opened read-only, so there is
  // nothing to save.
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
}

bool ZipArchive::HasEntry(const std::string& name) const {
  return archive_ && zip_name_locate(archive_, name.c_str(), 0) >= 0;
}

bool ZipArchive::ReadEntry(const std::string& name, std::string& bytes, std::string& error,
                           std::uint64_t maxBytes) const {
  bytes.clear();
  if (!archive_) {
    error = "the archive is not open";
    return false;
  }
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
  if (index < 0) {
    error = "the package has no part " + name;
    return false;
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    error = "the part " + name + " cannot be read";
    return false;
  }
  // The sizes in the directory may lie; the bound is kept while inflating too.
  std::uint64_t limit = maxBytes;
  // The tighter of two bounds wins: 1000 stored bytes allow 250000 + 4194304 = 4444304 inflated
  // bytes, unless maxBytes is smaller. Without a known stored size, maxBytes alone applies.
  if (stat.valid & ZIP_STAT_COMP_SIZE)
    limit = std::min(limit, stat.comp_size * kMaxInflationRatio + kInflationAllowance);
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit) {
    error = "the part " + name + " inflates beyond what a workbook holds";
    return false;
  }
  // The owner closes the entry on every return below.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0),
                                                         zip_fclose);
  if (!file) {
    error = std::string("the part ") + name + " cannot be opened: " + zip_strerror(archive_);
    return false;
  }
  // Comes after the size check, so a declared size cannot reserve more than the limit.
  if (stat.valid & ZIP_STAT_SIZE) bytes.reserve(static_cast<std::size_t>(stat.size));
  char piece[64 * 1024];
  for (;;) {
    const zip_int64_t got = zip_fread(file.get(), piece, sizeof piece);
    if (got < 0) {
      error = std::string("the part ") + name + " is damaged: " + zip_file_strerror(file.get());
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    // Tested before appending, so the output never grows past the limit; on refusal its memory is
    // given back too.
    if (bytes.size() + static_cast<std::uint64_t>(got) > limit) {
      error = "the part " + name + " inflates beyond what a workbook holds";
      bytes.clear();
      bytes.shrink_to_fit();
      return false;
    }
    bytes.append(piece, static_cast<std::size_t>(got));
  }
  return true;
}

bool WriteZipArchive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& parts,
                     std::string& error) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, code);
    error = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return false;
  }
  for (const auto& [name, bytes] : parts) {
    // The source reads the bytes when the archive is closed; they outlive it here.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // The archive owns the source only once adding succeeds; until then it must be freed here.
      if (source) zip_source_free(source);
      error = zip_strerror(archive);
      zip_discard(archive);
      return false;
    }
  }
  if (zip_close(archive) != 0) {
    error = zip_strerror(archive);
    // A failed close leaves the archive allocated, so it still has to be discarded, after its
    // error text is copied.
    zip_discard(archive);
    return false;
  }
  return true;
}

}  // namespace vellamora
