/*
 * Wraps a stdio file as an archive whose positions count from a base offset, so a pack appended
 * behind the executable reads like a standalone pack. OpenDataFile sets that base and the length
 * behind it, then leaves the file at archive position 0. SeekArchive, TellArchive and the readers
 * all work relative to the base. CloseFile clears the handle so it can be opened again.
 */
#include <cstring>

#include "engine/data/data_file.h"
#include "engine/base/host.h"
#include "engine/base/run_state.h"

namespace {

// Packs may lie behind an executable of any size: positions need 64 bits even on 32-bit builds.
int SeekFile(FILE* f, uint64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<int64_t>(offset), whence);
#else
    return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

uint64_t TellFile(FILE* f) {
#ifdef _WIN32
    int64_t p = _ftelli64(f);
#else
    int64_t p = ftello(f);
#endif
    // A failed tell, which returns a negative value, reads as position 0.
    return p < 0 ? 0 : static_cast<uint64_t>(p);
}

}  // namespace

int32_t OpenDataFile(DataFileHandle* handle, const char* path, uint8_t embedded) {
    // Zeroing first leaves isOpen at 0 when the open fails, so a later CloseFile does nothing.
    std::memset(handle, 0, sizeof *handle);
    handle->file = g_Host->OpenFile(path, "rb");
    if (!handle->file) return -1;
    handle->isOpen = 1;
    handle->isEmbedded = embedded;
    // For example, an image size of 0x10000 plus an offset of 0x200 gives base 0x10200, so archive
    // position 8 is file byte 0x10208.
    handle->base = embedded ? uint64_t{g_ExeImageSize} + g_AppendedPackOffset : 0;
    uint64_t fileLength = GetFileLength(handle);
    // A file shorter than its base cannot hold the pack.
    if (fileLength < handle->base) {
        CloseFile(handle);
        return -1;
    }
    handle->length = fileLength - handle->base;
    SeekPackStart(handle);
    return 0;
}

void SetUnbuffered(DataFileHandle* handle) { std::setvbuf(handle->file, nullptr, _IONBF, 0); }

int32_t SeekPackStart(DataFileHandle* handle) { return SeekArchive(handle, 0); }

int32_t SeekArchive(DataFileHandle* handle, uint64_t position) {
    // The archive's end, where position equals length, is still allowed.
    if (position > handle->length) return -1;
    return SeekFile(handle->file, handle->base + position, SEEK_SET) == 0 ? 0 : -1;
}

// Little-endian: the bytes 01 02 00 00 give 513.
bool ReadU32(DataFileHandle* handle, uint32_t* value) {
    uint8_t b[4];
    if (ReadBytes(handle, b, 4) != 4) return false;
    *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

uint32_t ReadBytes(DataFileHandle* handle, void* buffer, uint32_t count) {
    return static_cast<uint32_t>(std::fread(buffer, 1, count, handle->file));
}

int32_t ReadArchiveByte(DataFileHandle* handle) {
    int c = std::fgetc(handle->file);
    return c == EOF ? -1 : c;
}

uint64_t TellArchive(DataFileHandle* handle) {
    uint64_t p = TellFile(handle->file);
    return p < handle->base ? 0 : p - handle->base;
}

uint64_t GetFileLength(DataFileHandle* handle) {
    uint64_t here = TellFile(handle->file);
    if (SeekFile(handle->file, 0, SEEK_END) != 0) return 0;
    uint64_t length = TellFile(handle->file);
    // Restores the caller's position, so the length can be taken in the middle of reading.
    SeekFile(handle->file, here, SEEK_SET);
    return length;
}

void CloseFile(DataFileHandle* handle) {
    if (handle->isOpen && handle->file) std::fclose(handle->file);
    handle->file = nullptr;
    handle->isOpen = 0;
}
