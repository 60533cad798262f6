// Geometry of a layer's picture: resampling, turning, trimming and the canvas size. Each reads
// the source layer's picture and writes the target layer when useTarget is set, else the source
// itself.
#pragma once

#include <cstdint>

struct NamedNode;

int32_t ResampleLayer(NamedNode* source, NamedNode* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t width, int32_t height, uint8_t useTarget, uint8_t method);
int32_t RotateLayerImage(NamedNode* source, NamedNode* target, int32_t angle, uint8_t useTarget, uint8_t method);
int32_t TrimLayer(NamedNode* source, NamedNode* target, uint8_t useTarget, uint8_t sideMask);
int32_t ResizeCanvas(NamedNode* source, NamedNode* target, uint8_t useTarget, int32_t left, int32_t right, int32_t top,
                     int32_t bottom);
