/*
 * Supplies the headless GdiPresenter: instead of drawing, each requested copy is appended to a
 * process-wide list that tests read, together with the bitmap size and first pixel taken at the
 * moment of the copy.
 */
#include "display/present/headless/gdi_copy_headless.h"

#include "display/window/engine_window.h"

namespace {

void Record(void* window, const GdiCopy& copy) {
    // The first pixel is read only when bits are present, and the size only when info is present;
    // otherwise both stay 0.
    RecordedGdiCopy r{window, copy, copy.info ? copy.info->width : 0, copy.info ? copy.info->height : 0,
                      copy.bits ? *static_cast<const uint32_t*>(copy.bits) : 0};
    r.copy.info = nullptr;  // the record may be gone when the test looks
    RecordedGdiCopies().push_back(r);
}

const GdiPresenter kHeadlessGdi = {Record};

}  // namespace

std::vector<RecordedGdiCopy>& RecordedGdiCopies() {
    // A function-local static, so the list exists before first use; nothing here ever clears it.
    static std::vector<RecordedGdiCopy> copies;
    return copies;
}

const GdiPresenter* g_GdiPresenter = &kHeadlessGdi;
