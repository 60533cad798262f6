/*
 * Splits CSV bytes in one forward pass, handing each cell and each line mark to the callback in
 * order and returning how many it handed over. Commas outside quotes end cells. CR, LF or CRLF
 * ends a line and reopens double quotes, but not single quotes. Quote bytes stay in the cell's
 * bytes, and blanks before a cell's first other byte move its start past them. Example: "a,b\r\n"
 * gives "a", "b" and a mark, which is 3 elements.
 */
#include "save/csv_walk.h"

#include "engine/base/sjis.h"

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

struct CsvWalker {
    const uint8_t* data;
    size_t size;
    CsvElementFn element;
    void* context;

    size_t p = 0;
    size_t s = 0;  // where the current cell starts
    uint64_t stored = 0;
    bool doubleQuote = false;
    bool singleQuote = false;
    bool cellStarted = false;
    bool lineEmpty = true;
    // Set by a comma, so the line end stores the cell after it; a line's last cell is stored this
    // way.
    bool cellPending = false;

    void Store(size_t from, size_t to) {
        element(context, data + from, to - from, false);
        ++stored;
    }
    void Mark() {
        element(context, nullptr, 0, true);
        ++stored;
    }

    // Every comma outside quotes at p ends the cell before it.
    void EndCellsAtCommas() {
        while (p < size && data[p] == ',' && !doubleQuote && !singleQuote) {
            Store(s, p);
            ++p;
            s = p;
            cellPending = true;
            cellStarted = false;
        }
    }

    void Step() {
        const uint8_t c = data[p];
        if (c == kCr || c == kLf) {
            // CRLF counts as one line end of two bytes.
            const size_t length = (c == kCr && p + 1 < size && data[p + 1] == kLf) ? 2 : 1;
            if (cellPending) {
                Store(s, p);
                cellPending = false;
            }
            if (!lineEmpty) Mark();
            p += length;
            s = p;
            doubleQuote = false;
            cellStarted = false;
            lineEmpty = true;
        } else if (c == '"') {
            doubleQuote = !doubleQuote;
            ++p;
        } else if (c == '\'') {
            singleQuote = !singleQuote;
            ++p;
        } else if ((c == ' ' || c == '\t') && !cellStarted) {
            ++p;
            s = p;
        } else {
            // A lead byte in the last position ends the data with it.
            p += (IsSjisLeadByte(c) && p + 1 < size) ? 2 : 1;
            cellStarted = true;
            lineEmpty = false;
        }
    }

    uint64_t Run() {
        EndCellsAtCommas();
        while (p < size) {
            Step();
            EndCellsAtCommas();
        }
        return stored;
    }
};

}  // namespace

uint64_t WalkCsv(const uint8_t* data, size_t size, CsvElementFn element, void* context) {
    CsvWalker walker{data, size, element, context};
    return walker.Run();
}
