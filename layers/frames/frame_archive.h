// Frame archives: one file of scrambled JPEG frames (each optionally followed by a grey alpha
// plane), held whole in memory, one frame decoded into a layer each time it is shown.
#pragma once

#include <cstdint>

struct NamedNode;

// The loaded archive: the file's bytes (unscrambled), NULL when none.
extern uint8_t* g_FrameArchiveData;

struct FrameArchiveHeader {
    uint32_t size;       // bytes of g_FrameArchiveData
    int32_t frameCount;  // below 1: no frames
    uint32_t alphaMode;  // nonzero: an alpha stream behind every frame; kFrameArchiveAlphaMarked: the layer has alpha
    uint32_t extra1, extra2, extra3;
};
extern FrameArchiveHeader g_FrameArchive;

// Loads and unscrambles `name` (a data-file name, searched in every source). 0, or -1 after a
// reported failure (a missing or damaged file); the previous archive is freed either way.
int32_t LoadFrameArchive(const char* name);
void FreeFrameArchive();
// Decodes frame `frame` (clamped to the archive) into the node's layer image and marks it
// changed; nothing without an archive or frames.
void ShowArchiveFrame(NamedNode* node, int64_t frame);
// One frame stream into the node's picture, resized to the frame: 0, -1 (no memory, reported)
// or -2 (not a whole JPEG stream).
int32_t DecodeFrameJpeg(const uint8_t* stream, uint32_t size, NamedNode* node);
// One grey stream into the alpha bytes of the node's picture (the part both cover): 0, or -2
// (not a whole JPEG stream). A stream of more than one component changes nothing.
int32_t DecodeFrameAlpha(const uint8_t* stream, uint32_t size, NamedNode* node);
// A picture buffer for a frame of width x height, NULL after a reported failure.
uint32_t* ReallocFramePixels(uint32_t* old, int64_t width, int64_t height);
