/*
 * Reads zip archives through minizip's handle, kept inside an opaque archive object, and turns its
 * result codes into the few values callers branch on. The handle holds one current entry, which
 * the calls share: stepping selects it, Zip_Get_Entry describes it, and its data is then opened,
 * read and closed. A null archive gives a failure value or is ignored.
 */
#include "platform/zip.h"

#include <sys/stat.h>
#include <unzip.h>

#include <vector>

struct Zip_Archive {
  unzFile file = nullptr;
};

Zip_Archive* Zip_Open(const std::string& path) {
  unzFile file = unzOpen64(path.c_str());
  if (!file) return nullptr;
  return new Zip_Archive{file};
}

void Zip_Close(Zip_Archive* archive) {
  if (!archive) return;
  unzClose(archive->file);
  delete archive;
}

namespace {

int Step(int result) { return result == UNZ_OK ? 1 : result == UNZ_END_OF_LIST_OF_FILE ? 0 : -1; }

} // namespace

int Zip_First_Entry(Zip_Archive* archive) { return archive ? Step(unzGoToFirstFile(archive->file)) : -1; }

int Zip_Next_Entry(Zip_Archive* archive) { return archive ? Step(unzGoToNextFile(archive->file)) : -1; }

bool Zip_Get_Entry(Zip_Archive* archive, Zip_Entry* entry) {
  if (!archive) return false;
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(archive->file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  // The first query only learns the name's length; the second fills a buffer one byte longer,
  // leaving room for a terminating zero.
  std::vector<char> name(info.size_filename + 1, 0);
  if (unzGetCurrentFileInfo64(archive->file, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr,
                              0) != UNZ_OK)
    return false;
  entry->name.assign(name.data(), info.size_filename);
  entry->name_is_utf8 = (info.flag & (1u << 11)) != 0;
  // For example, version 0x0314 gives 3, and attributes 0xA1FF0000 give mode 0xA1FF, which is a
  // link.
  unsigned made_by_system = unsigned(info.version >> 8);
  unsigned mode = unsigned(info.external_fa >> 16);
  entry->is_symbolic_link = made_by_system == 3 && S_ISLNK(mode); // made on Unix with a link's mode
  entry->size = info.uncompressed_size;
  return true;
}

bool Zip_Open_Entry(Zip_Archive* archive) { return archive && unzOpenCurrentFile(archive->file) == UNZ_OK; }

int Zip_Read_Entry(Zip_Archive* archive, void* buffer, unsigned size) {
  return archive ? unzReadCurrentFile(archive->file, buffer, size) : -1;
}

void Zip_Close_Entry(Zip_Archive* archive) {
  if (archive) unzCloseCurrentFile(archive->file);
}
