/*
 * Reads one stream out of an OLE compound file, or builds such a file in memory, through libgsf.
 * Reading opens the path as plain input, lays a storage reader over it and tries the wanted names
 * in turn. Building goes the other way: child streams are written into a storage that sits on a
 * memory output, and the bytes are copied out once the storage is closed. Library objects are held
 * in GsfPtr, so an early return still drops their references.
 */
#include "platform/CompoundFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <algorithm>
#include <memory>

namespace vellamora {

namespace {

struct ObjectRelease {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, ObjectRelease>;

// Takes over the error: copies its message, frees it and sets the caller's pointer back to null,
// since GLib expects a null GError before the next call. The fallback covers a failure that came
// without an error object.
std::string TakeError(GError*& error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  error = nullptr;
  return text;
}

}  // namespace

CompoundReadResult ReadCompoundStream(const std::filesystem::path& path, const std::vector<std::string>& names,
                                      std::size_t maxBytes, std::string& bytes, std::string& streamFound,
                                      std::string& detail) {
  bytes.clear();
  streamFound.clear();
  GError* error = nullptr;
  GsfPtr<GsfInput> input(gsf_input_stdio_new(path.c_str(), &error));
  if (!input) {
    detail = TakeError(error, "the file cannot be opened");
    return CompoundReadResult::NotOpened;
  }
  GsfPtr<GsfInfile> storage(gsf_infile_msole_new(input.get(), &error));
  if (!storage) {
    detail = TakeError(error, "not a compound file");
    return CompoundReadResult::NotCompound;
  }
  for (const std::string& name : names) {
    GsfPtr<GsfInput> stream(gsf_infile_child_by_name(storage.get(), name.c_str()));
    // The order of names is the order of preference: with "Workbook" before "Book", a file holding
    // both gives "Workbook".
    if (!stream) continue;
    streamFound = name;
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0) {
      detail = "the stream has no size";
      return CompoundReadResult::Damaged;
    }
    // A stream over the limit is cut without notice in the result. With 200000 bytes and maxBytes
    // 150000, want is 150000, read as pieces of 65536, 65536 and 18928.
    std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(size), maxBytes);
    bytes.resize(want);
    std::size_t done = 0;
    // In pieces, so that a stream whose sectors cannot be read stops at the
    // first bad piece instead of failing as a whole.
    while (done < want) {
      const std::size_t piece = std::min<std::size_t>(want - done, 64 * 1024);
      if (!gsf_input_read(stream.get(), piece, reinterpret_cast<guint8*>(bytes.data() + done))) {
        // Keeps the whole pieces read so far, so the caller gets the start of a damaged stream; if
        // the second piece fails, 65536 bytes remain.
        bytes.resize(done);
        detail = "the stream ends early";
        return CompoundReadResult::Damaged;
      }
      done += piece;
    }
    return CompoundReadResult::Read;
  }
  detail = "the file has no such stream";
  return CompoundReadResult::NoStream;
}

bool BuildCompoundFile(const std::vector<std::pair<std::string, std::string>>& streams, std::string& file,
                       std::string& detail) {
  GsfPtr<GsfOutput> memory(gsf_output_memory_new());
  GsfPtr<GsfOutfile> storage(gsf_outfile_msole_new(memory.get()));
  if (!storage) {
    detail = "the compound file cannot be made";
    return false;
  }
  for (const auto& [name, content] : streams) {
    GsfPtr<GsfOutput> child(gsf_outfile_new_child(storage.get(), name.c_str(), FALSE));
    if (!child || !gsf_output_write(child.get(), content.size(), reinterpret_cast<const guint8*>(content.data())) ||
        !gsf_output_close(child.get())) {
      detail = "the stream " + name + " cannot be written";
      return false;
    }
  }
  // The storage writes its directory and allocation tables on closing, so the memory output is
  // complete only after this call.
  if (!gsf_output_close(GSF_OUTPUT(storage.get()))) {
    detail = "the compound file cannot be closed";
    return false;
  }
  storage.reset();
  const gsf_off_t size = gsf_output_size(memory.get());
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
  if (size < 0 || (size > 0 && !data)) {
    detail = "the compound file is empty";
    return false;
  }
  // The data pointer belongs to the memory output, so the bytes must be copied before that is
  // released on return.
  file.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  return true;
}

}  // namespace vellamora
