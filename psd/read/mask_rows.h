// A record's user mask read a row at a time, and the channel plumbing the
// layer and mask readers share. Internal to the engine.
#pragma once

#include "psd/read/channel.h"
#include "psd/read/mask_feather.h"
#include "psd/read/records.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace psd {

// Read pages leave a channel's mapping in runs of at least this much: each
// release costs the kernel a TLB flush, which page by page costs more than
// decoding the rows.
inline constexpr uintptr_t kReleaseRunBytes = uintptr_t(4) << 20;

// One channel's reader and where its data lies in the file.
struct OpenChannel {
    std::unique_ptr<ChannelRows> rows;
    const uint8_t* data = nullptr;  // after the compression word
    uint64_t released = 0;          // bytes from data already given back
};

// Empty when the channel holds no data.
OpenChannel openChannel(const DocumentData& doc, const ChannelRef& ref,
                        const ChannelGeometry& geometry, uint64_t inflateWholeBytes);
const ChannelRef* findChannel(const LayerRecord& record, int id);
// Gives the pages the reader has passed back to the kernel, in runs of at
// least leastRun bytes. Only for documents the engine mapped itself.
void releaseRead(OpenChannel& channel, uintptr_t leastRun);

// A mask's values as a density shows them: what the mask hides (0) shows
// through by 255 - density, what it shows stays.
using DensityTable = std::array<uint8_t, 256>;
DensityTable densityTable(uint8_t density);

// Which of a record's masks: its first (channel -2), or the user's own when
// the first was rendered from the vector mask (channel -3).
enum class MaskChannel { Primary, Real };

// Whether the record's first mask, rendered from its vector mask, holds the
// user's own mask too (at full density): with a user's mask beside it, it
// does, and the vector mask is drawn from its path instead.
inline bool firstMaskHoldsUserMask(const LayerRecord& record) {
    return record.mask.present && record.mask.fromVectorMask && record.realMask.present;
}

// One of the record's masks, rows asked for top to bottom.
class MaskReader {
public:
    MaskReader(const DocumentData& doc, const LayerRecord& record, uint64_t inflateWholeBytes,
               MaskDensity density, MaskChannel which);
    MaskReader(const MaskReader&) = delete;  // its feather reads through it
    MaskReader& operator=(const MaskReader&) = delete;

    // Whether an enabled mask is present; one without pixels of its own (as
    // "hide all" stores it) is its default colour everywhere.
    bool applies() const { return applies_; }
    const Rect& rect() const { return rect_; }  // empty when the mask has no pixels
    uint8_t defaultColor() const { return defaultColor_; }
    // The mask's 8-bit row at document row docY; null where it has none.
    // A feathered mask's rectangle is grown by the blur's reach.
    const uint8_t* row(int64_t docY);
    // The mask at document columns [left, left + width) of row docY, the
    // default colour outside its rectangle.
    void values(int64_t docY, int64_t left, int64_t width, uint8_t* out);
    void releaseRead(uintptr_t leastRun);

private:
    const uint8_t* storedRow(int64_t docY);

    const DocumentData& doc_;
    bool applies_ = false;
    uint8_t defaultColor_ = 0;
    ChannelGeometry geometry_;
    OpenChannel channel_;
    Rect rect_;
    std::vector<uint8_t> raw_, row8_;
    int64_t rowsRead_ = 0;
    DensityTable density_{};
    bool fullDensity_ = true;  // the table leaves every value as it is

    Rect stored_;  // the rectangle of the mask's own pixels
    std::unique_ptr<FeatheredRows> feather_;
};

}  // namespace psd
