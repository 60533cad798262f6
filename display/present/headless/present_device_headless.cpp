#include "display/present/headless/present_device_headless.h"

#include <cstdio>
#include <string>

#include "engine/base/headless/headless_host.h"

namespace {

std::string Format(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

}  // namespace

int32_t HeadlessPresentDevice::CreateDevice(uint32_t adapter, uint32_t behaviour, const DevicePresentParams& params) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "CreateDevice %u 0x%x %ux%u %u", adapter, behaviour, params.backBufferWidth,
                  params.backBufferHeight, params.backBufferFormat);
    RecordHeadlessCall(buf);
    if (createDeviceResults.empty()) return d3d::kOk;
    const int32_t result = createDeviceResults.front();
    createDeviceResults.pop_front();
    return result;
}

bool HeadlessPresentDevice::GetDeviceCaps(DeviceCaps* out) {
    RecordHeadlessCall("GetDeviceCaps");
    if (capsReadable) *out = caps;
    return capsReadable;
}

int32_t HeadlessPresentDevice::SetRenderState(uint32_t state, uint32_t value) {
    RecordHeadlessCall(Format("SetRenderState %u 0x%x", state, value));
    return renderStateResult;
}

int32_t HeadlessPresentDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    RecordHeadlessCall(Format("SetTextureStageState %u %u %u", stage, state, value));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) {
    RecordHeadlessCall(Format("SetSamplerState %u %u %u", sampler, state, value));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetFVF(uint32_t fvf) {
    RecordHeadlessCall(Format("SetFVF 0x%x", fvf));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetTexture(uint32_t stage, DeviceTexture* texture) {
    RecordHeadlessCall(Format("SetTexture %u ", stage) + (texture ? "texture" : "none"));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::TakeBackBuffer() {
    RecordHeadlessCall("TakeBackBuffer");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::CreateEffect(int32_t level) {
    RecordHeadlessCall(Format("CreateEffect %u", static_cast<uint32_t>(level)));
    return effectResult;
}

int32_t HeadlessPresentDevice::ReleaseDirect3D() {
    RecordHeadlessCall("ReleaseDirect3D");
    return 0;
}

HeadlessPresentDevice& DefaultHeadlessPresentDevice() {
    static HeadlessPresentDevice device;
    return device;
}

PresentDevice* g_PresentDevice = &DefaultHeadlessPresentDevice();
