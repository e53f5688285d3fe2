/*
 * Sorts a layer record's blocks into the roles the renderer asks about, then derives the
 * rectangles that gradients and patterns line up with. The pointers contentOf hands out lead into
 * record.blocks, so the record must outlive them with its block list unchanged. The boxes fall
 * back on one another: effectPatternBox on patternBox, patternBox on alignedBox, and alignedBox
 * from outline to pixels to mask. fillOf picks between the last two boxes by the fill's key.
 */
#include "psd/render/layer_content.h"

#include "psd/big_endian.h"
#include "psd/read/artboard.h"
#include "psd/read/content_keys.h"
#include "psd/read/descriptor.h"
#include "psd/read/layer_kind.h"
#include "psd/read/mask_feather.h"
#include "psd/read/mask_rows.h"
#include "psd/render/adjustment.h"
#include "psd/render/fill.h"
#include "psd/render/patterns.h"
#include "psd/render/vector_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

namespace psd {
namespace {

// A key that contentKeyOf does not know comes back null and counts as neither a fill nor an
// adjustment.
bool isFillKey(const std::string& key) {
    const ContentKey* known = contentKeyOf(key);
    return known && known->kind == ContentKind::Fill;
}

bool isAdjustmentKey(const std::string& key) {
    const ContentKey* known = contentKeyOf(key);
    return known && known->kind == ContentKind::Adjustment;
}

}  // namespace

LayerContent contentOf(const LayerRecord& record) {
    LayerContent content;
    // Channels with a negative id do not count, nor does one whose length is 2 or less, so a
    // record with bounds can still have no pixels.
    content.hasPixels = !record.bounds.isEmpty() &&
                        std::any_of(record.channels.begin(), record.channels.end(),
                                    [](const ChannelRef& c) { return c.id >= 0 && c.length > 2; });
    // The first block of each role wins and later duplicates are passed over. A 'CgEd' that
    // follows a 'brit' is the exception: the pointer moves on to it, and as the key is then no
    // longer 'brit', a second 'CgEd' changes nothing.
    for (const BlockRef& block : record.blocks) {
        if (isFillKey(block.key) && !content.fill)
            content.fill = &block;
        else if (isAdjustmentKey(block.key) && !content.adjustment)
            content.adjustment = &block;
        // The editor keeps a 'brit' block beside its descriptor for older readers; the
        // descriptor says which algorithm the layer uses.
        else if (block.key == "CgEd" && content.adjustment && content.adjustment->key == "brit")
            content.adjustment = &block;
        else if (isVectorMaskKey(block.key) && !content.vectorMask)
            content.vectorMask = &block;
        // Tested apart from the chain above, because a shape may have only 'vscg' or 'vstk': it is
        // then filled while content.fill stays null.
        if (isFillKey(block.key) || block.key == "vscg" || block.key == "vstk")
            content.filled = true;
    }
    content.artboard = artboardBlock(record);
    content.vectorMaskShift = {double(record.comp.vectorMaskDx), double(record.comp.vectorMaskDy)};
    return content;
}

// content.vectorMask must not be null, which callers test first, and must come from a record of
// this same document, since its offset counts from doc.bytes.
VectorMask vectorMaskOf(const DocumentData& doc, const LayerContent& content) {
    return parseVectorMask(doc.bytes + content.vectorMask->offset,
                           size_t(content.vectorMask->length), doc.width, doc.height,
                           content.vectorMaskShift);
}

namespace {

// Rect lists top before left, FillBox left before top, and FillBox holds a width and height in
// place of the far edges.
FillBox boxOf(const Rect& r) { return {r.left, r.top, int32_t(r.width()), int32_t(r.height())}; }

}  // namespace

FillBox alignedBox(const DocumentData& doc, const LayerRecord& record) {
    const LayerContent content = contentOf(record);
    if (content.filled && content.vectorMask) {
        try {
            const PathExtent e = outlineExtent(vectorMaskOf(doc, content));
            // The editor cuts a fractional extent down to whole pixels at
            // both ends (a gradient on a polygon shows it).
            const Rect r{int32_t(std::floor(e.top)), int32_t(std::floor(e.left)),
                         int32_t(std::floor(e.bottom)), int32_t(std::floor(e.right))};
            // A thin outline can vanish once cut down, as 3.2 to 3.9 becomes 3 to 3; the stored
            // pixels' bounds are then tried instead.
            if (!r.isEmpty())
                return boxOf(r);
        } catch (const Error&) {
            // named among what is not rendered; the pixels' box stands in
        }
    }
    if (!record.bounds.isEmpty())
        return boxOf(record.bounds);
    const LayerMask& mask = record.mask;
    if (mask.present && !mask.disabled && mask.defaultColor == 0 && !mask.rect.isEmpty())
        return boxOf(mask.rect);
    return {};
}

namespace {

// A type layer's text box: its stored bounds moved by its transform's
// offset. None for other layers or where it cannot be read.
std::optional<FillBox> textBoxOf(const DocumentData& doc, const LayerRecord& record) {
    for (const BlockRef& block : record.blocks) {
        if (block.key != "TySh")
            continue;
        // The first 'TySh' block settles the matter: when it cannot be read, no later one is tried
        // and patternBox goes on to alignedBox.
        try {
            ByteReader in(doc.bytes + block.offset, block.length, "type");
            in.skip(2);  // version
            double transform[6];
            for (double& v : transform)
                v = std::bit_cast<double>(in.u64());
            in.skip(2);  // text version
            const Descriptor text = readVersionedDescriptor(in.current(), size_t(in.remaining()));
            const Descriptor* bounds = text.object("bounds");
            if (!bounds)
                return std::nullopt;
            const double x = transform[4] + record.comp.dx, y = transform[5] + record.comp.dy;
            const double left = x + bounds->number("Left", 0);
            const double top = y + bounds->number("Top ", 0);
            const double right = x + bounds->number("Rght", 0);
            const double bottom = y + bounds->number("Btom", 0);
            // The limit keeps every edge, and the width between two of them, within int32_t for
            // the casts below. NaN needs the isfinite test, as it would pass the comparison.
            for (double v : {left, top, right, bottom})
                if (!std::isfinite(v) || std::abs(v) > 1e9)
                    return std::nullopt;
            // Rounded outwards so that the box covers the text: 10.4 to 20.2 gives left 10 and
            // width 11.
            return FillBox{int32_t(std::floor(left)), int32_t(std::floor(top)),
                           int32_t(std::ceil(right) - std::floor(left)),
                           int32_t(std::ceil(bottom) - std::floor(top))};
        } catch (const Error&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

FillBox patternBox(const DocumentData& doc, const LayerRecord& record) {
    if (const std::optional<FillBox> text = textBoxOf(doc, record))
        return *text;
    // Fitted on the editor's pattern fills over shapes: their tiles start a
    // column right of the outline's left edge.
    FillBox box = alignedBox(doc, record);
    // A box without width stands for the whole canvas and keeps its corner; a text box has already
    // been returned unshifted.
    if (box.width > 0)
        ++box.left;
    return box;
}

namespace {

// Rounds to the nearest pixel, where the other boxes round down. The single pixel of size only
// carries the corner.
std::optional<FillBox> pointBox(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e9 || std::abs(y) > 1e9)
        return std::nullopt;
    return FillBox{int32_t(std::lround(x)), int32_t(std::lround(y)), 1, 1};
}

}  // namespace

FillBox effectPatternBox(const DocumentData& doc, const LayerRecord& record) {
    // A comp keeps a point of its own; else the stored one moves with the layer.
    if (const auto& point = record.comp.effectsPoint)
        if (const std::optional<FillBox> box = pointBox((*point)[0], (*point)[1]))
            return *box;
    for (const BlockRef& block : record.blocks) {
        // Two doubles of 8 bytes are read below, so a shorter block is passed over and the search
        // goes on.
        if (block.key != "fxrp" || block.length < 16)
            continue;
        ByteReader in(doc.bytes + block.offset, block.length, "effects reference point");
        const double x = std::bit_cast<double>(in.u64());
        const double y = std::bit_cast<double>(in.u64());
        if (const std::optional<FillBox> box = pointBox(x + record.comp.dx, y + record.comp.dy))
            return *box;
        // The first block long enough decides; if its point is not finite or too far out,
        // patternBox answers instead.
        break;
    }
    return patternBox(doc, record);
}

std::unique_ptr<Fill> fillOf(const DocumentData& doc, const LayerRecord& record,
                             const LayerContent& content) {
    if (!content.fill)
        return nullptr;
    const BlockRef& block = *content.fill;
    const uint8_t* data = doc.bytes + block.offset;
    // Taken out before parseFill because patterns tile from patternBox, while the other kinds
    // align with alignedBox.
    if (block.key == "PtFl")
        return patternFill(doc, readVersionedDescriptor(data, size_t(block.length)),
                           patternBox(doc, record));
    return parseFill(block.key, data, size_t(block.length), alignedBox(doc, record),
                     FillBox{0, 0, int32_t(doc.width), int32_t(doc.height)});
}

bool vectorMaskDrawnApart(const LayerRecord& record, const LayerContent& content) {
    const bool holdsVectorMask = record.mask.present && record.mask.fromVectorMask;
    // Where the record's mask was made from the vector mask, drawing the path as well would apply
    // it twice, so that case needs firstMaskHoldsUserMask to agree.
    return content.vectorMask && !content.filled &&
           (!holdsVectorMask || firstMaskHoldsUserMask(record));
}

}  // namespace psd
