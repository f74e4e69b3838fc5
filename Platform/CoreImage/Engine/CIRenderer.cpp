/*
 * Renders a rectangle of a node graph, either into memory the caller gives or as tiles handed to a
 * sink. Both entry points skip the nodes that pass their input through, then let inBands build a
 * Plan and split the rectangle while the plan's buffers exceed the budget. The plan fixes, before
 * any pixel is made, which nodes get a buffer; computeStored then fills these, inputs first, and
 * must run before the root is computed. All other nodes are evaluated by recursion between
 * computeInto and pull, down to a buffer, a direct view or a node without inputs. Worker threads
 * share the entries and just read them: flags and buffers change between parallel loops.
 */
#include "Platform/CoreImage/Engine/CIRenderer.h"

#include "Platform/CoreImage/CoreImageLogging.h"
#include "Platform/CoreImage/Engine/CIBufferPool.h"
#include "Platform/CoreImage/Engine/CIConstantNode.h"
#include "Platform/CoreImage/Engine/CIEngineArena.h"
#include "Platform/CoreImage/Engine/CIScratch.h"
#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIImage.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

namespace {

// Regions of interest: above kLargeRegion pixels one is read only where its
// input has pixels, and an input read that much per tile is stored rather
// than computed into scratch memory; above kMaxRegion it is a mistake and
// is cut to its destination grown by kCutMargin.
constexpr std::int64_t kLargeRegion = std::int64_t(1) << 20;
// 67,108,864 pixels, such as 8192 x 8192, which take 1 GB at 16 bytes a pixel.
constexpr std::int64_t kMaxRegion = std::int64_t(1) << 26;
// Grown by this on each side, a 256 x 64 tile gives a region of at most 2304 x 2112.
constexpr int kCutMargin = 1024;
// Recomputing an input per tile is accepted up to this overlap factor, or
// this one for an input that is cheap to make.
constexpr double kMaxRedundancy = 2.0;
// Counted as pixels read by all tiles together over pixels needed once: see decide() for the sum.
constexpr double kMaxCheapRedundancy = 8.0;

// One node of the graph within a plan. Entries refer to each other by index, since the vector
// grows while the graph is collected and pointers into it would not last.
struct Entry
{
    // Not owned: the caller's reference to the root has to keep the graph alive as long as the
    // plan.
    const CINode* node = nullptr;
    // In the order of node->inputs(), so that position k here is the k that regionOfInterest and
    // render use. A node read twice by the same consumer appears twice.
    std::vector<int> inputs;
    // Counts links, not distinct nodes: an input used twice by one consumer has 2, and so counts
    // as shared in decide().
    int consumers = 0;
    // One rectangle around everything the consumers read, cut to the node's support; empty when
    // nobody reads the node.
    CIPixelRect needed;
    // The decision to give the node a buffer; `ready` tells that the buffer's pixels are there.
    bool stored = false;
    bool ready = false;
    CIBitmap buffer;
    // Points into `buffer` and covers `needed`, so the two are set and dropped together.
    CIPixelView view;
    // Stored entries this one reads, each listed once, and how many such readers this entry still
    // waits for before its own buffer can go.
    std::vector<int> reads;
    int readersLeft = 0;
};

// Both divisions round up: 300 x 100 pixels give 2 columns and 2 rows, so 4 tiles.
int tileCount(const CIPixelRect& r)
{
    if (r.isEmpty())
        return 0;
    return ((r.w + CIRenderer::kTileWidth - 1) / CIRenderer::kTileWidth)
           * ((r.h + CIRenderer::kTileHeight - 1) / CIRenderer::kTileHeight);
}

// Tiles run row by row from the rectangle's own corner, the last column and row being cut to fit.
// In 300 x 100 pixels, index 3 is column 1, row 1: it starts at +256, +64 and measures 44 x 36.
// The index must be below tileCount(r).
CIPixelRect tileAt(const CIPixelRect& r, int index)
{
    const int columns = (r.w + CIRenderer::kTileWidth - 1) / CIRenderer::kTileWidth;
    const int tx = index % columns;
    const int ty = index / columns;
    const int x = r.x + tx * CIRenderer::kTileWidth;
    const int y = r.y + ty * CIRenderer::kTileHeight;
    return CIPixelRect::fromEdges(x, y, std::min(x + CIRenderer::kTileWidth, r.right()),
                                  std::min(y + CIRenderer::kTileHeight, r.top()));
}

class Plan : public CIRegionSource
{
public:
    // Each step rests on the one before: regions need the consumer order, the storage decision
    // needs the regions, and the reader lists need the final `stored` flags.
    Plan(const CINode* root, const CIPixelRect& rect)
    {
        m_root = collect(root);
        order();
        propagate(rect);
        decide();
        linkReaders();
    }

    // The sum of all planned buffers, an upper limit since some are freed before others are made.
    // The root never has `stored` set; it counts when it is global and its result must be buffered
    // to be cut into tiles.
    std::size_t storedBytes(bool includeRoot) const
    {
        std::size_t total = 0;
        for (const Entry& e : m_entries) {
            if (e.stored || (includeRoot && &e == &m_entries[size_t(m_root)] && e.node->isGlobal()))
                total += std::size_t(e.needed.area()) * sizeof(CIFloat4);
        }
        return total;
    }

    const Entry& rootEntry() const { return m_entries[size_t(m_root)]; }

    // Stored nodes, inputs first.
    void computeStored()
    {
        // m_order has consumers first, so walking it backwards finds each buffer's inputs already
        // filled.
        for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
            Entry& e = m_entries[size_t(*it)];
            if (!e.stored || *it == m_root)
                continue;
            if (!e.needed.isEmpty()) {
                e.buffer = CIBufferPool::bitmap(e.needed.w, e.needed.h);
                if (e.buffer.isNull()) {
                    qCWarning(lcCoreImage) << "no memory for an intermediate image of" << e.needed.w << "x"
                                           << e.needed.h;
                    // The node falls back to being computed wherever it is read. finished() is
                    // skipped on purpose of that: the buffers it reads keep their count and stay
                    // until the plan ends, as its consumers now reach through to them.
                    e.stored = false;
                    continue;
                }
                e.view = CIPixelView{e.buffer.row(0), e.buffer.stride(), e.needed};
                computeRegion(*it, e.needed, e.view);
            }
            // Raised only after the pixels are made: computeInto copies from any entry that is
            // ready, so an earlier flag would make the buffer its own source.
            e.ready = true;
            finished(*it);
        }
    }

    // The root over `rect` into `out`.
    void computeRoot(const CIPixelRect& rect, const CIPixelView& out)
    {
        computeRegion(m_root, rect, out);
        finished(m_root);
    }

    // The root tile by tile, each tile handed to `sink`.
    void computeRootTiles(const CIPixelRect& rect, const CIRenderer::TileSink& sink)
    {
        const Entry& r = m_entries[size_t(m_root)];
        // A global node makes its whole region at once, so it is rendered once into a band and the
        // tiles are views on that, rather than run again for each tile.
        if (r.node->isGlobal()) {
            CIBitmap band = CIBufferPool::bitmap(rect.w, rect.h);
            if (band.isNull()) {
                qCWarning(lcCoreImage) << "no memory for a band of" << rect.w << "x" << rect.h;
                return;
            }
            const CIPixelView view{band.row(0), band.stride(), rect};
            computeRegion(m_root, rect, view);
            CIEngineArena::parallelFor(tileCount(rect), [&](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    const CIPixelRect tile = tileAt(rect, i);
                    sink(tile, view.sub(tile));
                }
            });
        } else {
            CIEngineArena::parallelFor(tileCount(rect), [&](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    const CIPixelRect tile = tileAt(rect, i);
                    CIScratch scratch(tile);
                    // Without scratch memory the sink does not get this tile.
                    if (scratch.view().isNull())
                        continue;
                    computeInto(m_root, tile, scratch.view());
                    // The pixels last only for the duration of the call: the scratch block then
                    // returns to the thread's pool and serves the next tile.
                    sink(tile, scratch.view());
                }
            });
        }
        finished(m_root);
    }

    // CIRegionSource
    void fetch(const CINode* node, const CIPixelRect& rect, const CIPixelView& into) override
    {
        // Called back by global nodes from renderRegion. A node that the plan does not know yields
        // transparent pixels.
        auto it = m_index.find(node);
        if (it == m_index.end()) {
            into.sub(rect).clear();
            return;
        }
        computeTiled(it->second, rect, into);
    }

    // The view may be larger than `rect`, so callers index it by its own rectangle. A buffer still
    // being filled is not offered, and the node itself is asked instead.
    bool directView(const CINode* node, const CIPixelRect& rect, CIPixelView& view) override
    {
        auto it = m_index.find(node);
        if (it != m_index.end()) {
            const Entry& e = m_entries[size_t(it->second)];
            if (e.ready && e.view.rect.contains(rect)) {
                view = e.view;
                return true;
            }
        }
        return node->directView(rect, view);
    }

private:
    // Walks the graph with an explicit stack and makes one entry per distinct node, however many
    // paths lead to it. The root gets index 0, which is the value returned.
    int collect(const CINode* root)
    {
        std::vector<const CINode*> stack{root};
        m_index.emplace(root, 0);
        m_entries.push_back(Entry{});
        m_entries[0].node = root;
        while (!stack.empty()) {
            const CINode* n = stack.back();
            stack.pop_back();
            const int self = m_index.at(n);
            for (const CINodeRef& input : n->inputs()) {
                const CINode* in = input.get();
                auto [it, inserted] = m_index.emplace(in, int(m_entries.size()));
                if (inserted) {
                    m_entries.push_back(Entry{});
                    m_entries.back().node = in;
                    stack.push_back(in);
                }
                // Looked up again by index, since the push_back above may have moved the entries.
                m_entries[size_t(self)].inputs.push_back(it->second);
                m_entries[size_t(it->second)].consumers++;
            }
        }
        return 0;
    }

    // Consumers before their inputs.
    void order()
    {
        // A topological sort: an entry is listed once all links from its consumers have been
        // counted off. With A reading B and C, and B reading C, C starts at 2 and comes after
        // both.
        std::vector<int> pending(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i)
            pending[i] = m_entries[i].consumers;
        std::vector<int> queue{m_root};
        while (!queue.empty()) {
            const int i = queue.back();
            queue.pop_back();
            m_order.push_back(i);
            for (int in : m_entries[size_t(i)].inputs) {
                if (--pending[size_t(in)] == 0)
                    queue.push_back(in);
            }
        }
    }

    // A region of interest may lie anywhere (a texture at the origin read
    // by a tile far away) and may be large (a far zoom-out reads much for
    // little). A large one is taken only where the input has pixels: the
    // nodes that declare such regions read what lies outside their views as
    // nothing. One larger than any image is a mistake of the kernel that
    // declared it: it is cut around the destination.
    static CIPixelRect sane(const CIPixelRect& roi, const CIPixelRect& destination, const CIPixelRect& support)
    {
        // Small regions are left whole even where they pass the input's edge: the node may index
        // there, and computeInto fills that part with zeros.
        if (roi.area() <= kLargeRegion)
            return roi;
        const CIPixelRect inside = roi.intersected(support);
        if (inside.area() <= kMaxRegion)
            return inside;
        // Tiles on several threads can get here at once; the exchange lets a single one log, once
        // per process.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            qCWarning(lcCoreImage) << "a region of interest reaches too far; it is cut";
        return inside.intersected(destination.grown(kCutMargin, kCutMargin));
    }

    // What is planned for an input never leaves its support, so no buffer holds pixels known to be
    // empty. The region read at render time may be wider; the rest is zero.
    CIPixelRect inputRegion(const Entry& e, int k, const CIPixelRect& destination) const
    {
        const Entry& in = m_entries[size_t(e.inputs[size_t(k)])];
        return sane(e.node->regionOfInterest(k, destination), destination, in.node->support())
            .intersected(in.node->support());
    }

    // Going through m_order means that an entry's region is complete, with all its consumers
    // merged in, before it is passed on to its inputs. The other way round, an input would miss
    // what a later consumer asks for.
    void propagate(const CIPixelRect& rect)
    {
        m_entries[size_t(m_root)].needed = rect.intersected(m_entries[size_t(m_root)].node->support());
        for (int i : m_order) {
            const Entry& e = m_entries[size_t(i)];
            if (e.needed.isEmpty())
                continue;
            for (size_t k = 0; k < e.inputs.size(); ++k) {
                Entry& in = m_entries[size_t(e.inputs[k])];
                in.needed = in.needed.united(inputRegion(e, int(k), e.needed));
            }
        }
    }

    // Two passes, since the second skips what the first already stored. The first stores global
    // and shared nodes, except cheap ones and those that can show their pixels directly, for which
    // a buffer would be a mere copy.
    void decide()
    {
        for (int i : m_order) {
            Entry& e = m_entries[size_t(i)];
            if (i == m_root || e.needed.isEmpty() || e.node->isCheap())
                continue;
            CIPixelView unused;
            if (e.node->directView(e.needed, unused))
                continue;
            if (e.node->isGlobal() || e.consumers > 1)
                e.stored = true;
        }
        // Inputs read with heavy overlap between the tiles of their consumer.
        for (int i : m_order) {
            const Entry& e = m_entries[size_t(i)];
            if (e.needed.isEmpty() || e.node->isGlobal())
                continue;
            // The corner tile stands for them all, as an estimate of what one tile reads.
            const CIPixelRect tile = CIPixelRect{e.needed.x, e.needed.y, std::min(e.needed.w, CIRenderer::kTileWidth),
                                                 std::min(e.needed.h, CIRenderer::kTileHeight)};
            const double tiles = tileCount(e.needed);
            for (size_t k = 0; k < e.inputs.size(); ++k) {
                Entry& in = m_entries[size_t(e.inputs[k])];
                if (in.stored || in.needed.isEmpty())
                    continue;
                CIPixelView unused;
                if (in.node->directView(in.needed, unused))
                    continue;
                const double perTile = double(inputRegion(e, int(k), tile).area());
                // Example: a 1024 x 256 region has 16 tiles. If each reads 64 pixels further on
                // every side, that is 384 x 192 x 16 = 1,179,648 pixels read for 1152 x 384 =
                // 442,368 needed, a factor of 2.67: enough to store a costly input, not a cheap
                // one.
                const double redundancy = perTile * tiles / double(in.needed.area());
                // Even a cheap input is stored when each tile reads a large
                // part of it (a far zoom-out), or reads it whole many times
                // over (a texture repeated across the image, converted from
                // its picture for every tile otherwise), unless it has no end.
                const bool finite = !CIImage::isInfinite(in.node->extent());
                const bool huge = perTile > double(kLargeRegion) && finite;
                const bool reread = redundancy > kMaxCheapRedundancy && finite;
                if (huge || reread || (!in.node->isCheap() && redundancy > kMaxRedundancy))
                    in.stored = true;
            }
        }
    }

    // Which stored entries each stored entry (and the root) reads through
    // unstored nodes: a stored buffer is freed after its last reader.
    void linkReaders()
    {
        // The walk stops at a stored entry, whose buffer hides what lies behind it; that entry is
        // a reader in its own right.
        for (size_t s = 0; s < m_entries.size(); ++s) {
            Entry& reader = m_entries[s];
            if (!reader.stored && int(s) != m_root)
                continue;
            std::vector<int> stack(reader.inputs.begin(), reader.inputs.end());
            std::vector<char> seen(m_entries.size(), 0);
            while (!stack.empty()) {
                const int j = stack.back();
                stack.pop_back();
                // Two paths to one buffer count as one read, because finished() counts each reader
                // off just once.
                if (seen[size_t(j)])
                    continue;
                seen[size_t(j)] = 1;
                if (m_entries[size_t(j)].stored) {
                    reader.reads.push_back(j);
                    m_entries[size_t(j)].readersLeft++;
                } else {
                    for (int in : m_entries[size_t(j)].inputs)
                        stack.push_back(in);
                }
            }
        }
    }

    // Call it once per reader, when no thread reads through it any more: it may free buffers that
    // views still point into.
    void finished(int reader)
    {
        for (int j : m_entries[size_t(reader)].reads) {
            Entry& e = m_entries[size_t(j)];
            if (--e.readersLeft == 0) {
                e.buffer = CIBitmap();
                e.view = CIPixelView{};
                e.ready = false;
                e.stored = false;
            }
        }
    }

    // A whole region of an entry: a global node's own way, or tiles.
    void computeRegion(int index, const CIPixelRect& rect, const CIPixelView& out)
    {
        const Entry& e = m_entries[size_t(index)];
        // The node is asked only for the part where it has pixels; the rest of the region is
        // cleared here.
        if (e.node->isGlobal()) {
            const CIPixelRect s = rect.intersected(e.node->support());
            out.sub(rect).clearOutside(s);
            if (!s.isEmpty())
                e.node->renderRegion(s, out.sub(s), *this);
            return;
        }
        computeTiled(index, rect, out);
    }

    // Each task writes its own tile of `out`, so the tasks need no lock between them.
    void computeTiled(int index, const CIPixelRect& rect, const CIPixelView& out)
    {
        CIEngineArena::parallelFor(tileCount(rect), [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const CIPixelRect tile = tileAt(rect, i);
                computeInto(index, tile, out.sub(tile));
            }
        });
    }

    // Pixels for one input together with the scratch memory behind them, if any. The view stays
    // valid as long as this object, or the one it is moved to, lives.
    struct Pulled
    {
        // Must stay ahead of `scratch`: braces initialise in member order, so the view is read
        // before the scratch is moved from, which empties its own view.
        CIPixelView view;
        CIScratch scratch;
    };

    // Finds the cheapest way to a view covering `rect`: a finished buffer, the node it passes
    // through to, pixels already held, one row for a constant, and last a computed scratch tile. A
    // null view means that memory ran out.
    Pulled pull(int index, const CIPixelRect& rect)
    {
        const Entry& e = m_entries[size_t(index)];
        // A buffer that covers just part of `rect` does not do, since nodes read without bounds
        // checks; it is copied into scratch below with zeros around it.
        if (e.ready && e.view.rect.contains(rect))
            return Pulled{e.view, CIScratch()};
        if (!e.ready) {
            if (const CINode* through = e.node->passThrough(rect)) {
                auto it = m_index.find(through);
                if (it != m_index.end())
                    return pull(it->second, rect);
            }
            CIPixelView direct;
            if (e.node->directView(rect, direct))
                return Pulled{direct, CIScratch()};
        }
        if (auto* constant = dynamic_cast<const CIConstantNode*>(e.node)) {
            // One row, seen as every row (stride 0): no tile to fill.
            CIScratch row(CIPixelRect{rect.x, rect.y, rect.w, 1});
            if (row.view().isNull())
                return Pulled{CIPixelView{}, CIScratch()};
            row.view().fill(row.view().rect, constant->pixel());
            // Moving the scratch hands over its memory without relocating it, so the base pointer
            // stays good. For a 256 x 64 tile this fills 256 pixels instead of 16,384.
            return Pulled{CIPixelView{row.view().base, 0, rect}, std::move(row)};
        }
        CIScratch scratch(rect);
        if (scratch.view().isNull())
            return Pulled{CIPixelView{}, CIScratch()};
        computeInto(index, rect, scratch.view());
        return Pulled{scratch.view(), std::move(scratch)};
    }

    // `out` covers `rect`.
    void computeInto(int index, const CIPixelRect& rect, const CIPixelView& out)
    {
        // Here `out` should be cut to `rect` exactly, as all callers do: the clears and copies
        // below work on the whole view.
        const Entry& e = m_entries[size_t(index)];
        if (e.ready) {
            out.clearOutside(e.view.rect);
            out.copyFrom(e.view);
            return;
        }
        const CINode* node = e.node;
        if (const CINode* through = node->passThrough(rect)) {
            auto it = m_index.find(through);
            if (it != m_index.end()) {
                computeInto(it->second, rect, out);
                return;
            }
        }
        CIPixelView direct;
        if (node->directView(rect, direct)) {
            out.copyFrom(direct);
            return;
        }
        const CIPixelRect s = rect.intersected(node->support());
        if (s.isEmpty()) {
            out.clear();
            return;
        }
        // From here on the node deals with `s` alone; the margin where it has no pixels is cleared
        // now, as render will not touch it.
        if (s != rect)
            out.clearOutside(s);
        if (node->isGlobal()) {
            node->renderRegion(s, out.sub(s), *this);
            return;
        }
        const size_t n = e.inputs.size();
        // Owns the scratch that `views` points into, so it has to live until render returns. The
        // views are kept apart because render takes them as a plain array.
        std::vector<Pulled> pulled;
        pulled.reserve(n);
        std::vector<CIPixelView> views(n);
        for (size_t k = 0; k < n; ++k) {
            // The whole region the node reads, zero where the input has no
            // pixels: nodes index their inputs without bounds checks.
            const CIPixelRect& inputSupport = m_entries[size_t(e.inputs[k])].node->support();
            CIPixelRect roi = sane(node->regionOfInterest(int(k), s), s, inputSupport);
            // Such a node copes with a view that ends at the input's edge, which saves a
            // zero-padded copy and lets pull use a buffer directly.
            if (node->readsInputClipped(int(k)))
                roi = roi.intersected(inputSupport);
            if (roi.isEmpty()) {
                // Nothing to read: an empty view over one zero pixel, so that the node gets a
                // valid base pointer. A null view is kept for lack of memory.
                static CIFloat4 zero = CIFloat4{0, 0, 0, 0};
                pulled.push_back(Pulled{CIPixelView{}, CIScratch()});
                views[k] = CIPixelView{&zero, 0, CIPixelRect{}};
                continue;
            }
            pulled.push_back(pull(e.inputs[k], roi));
            views[k] = pulled.back().view;
            if (views[k].isNull()) {
                // An input could not be made, so this part becomes transparent instead of
                // rendering from a null view.
                out.sub(s).clear();
                return;
            }
        }
        node->render(s, out.sub(s), views.data());
    }

    std::vector<Entry> m_entries;
    std::unordered_map<const CINode*, int> m_index;
    std::vector<int> m_order;
    int m_root = 0;
};

// Done before planning, so that the plan's root is a node that does work on this rectangle and its
// isGlobal() answer picks the right path.
const CINode* unwrap(const CINode* root, const CIPixelRect& rect)
{
    while (const CINode* through = root->passThrough(rect))
        root = through;
    return root;
}

// `body` gets a plan and its band, lower band first. `rootBuffered` says whether a global root
// needs a buffer of its own, as for tiles, or writes into the caller's memory. Plans that are too
// big are dropped before they allocate any pixels.
template <class Body>
void inBands(const CINode* root, const CIPixelRect& rect, bool rootBuffered, const Body& body)
{
    if (rect.isEmpty())
        return;
    Plan plan(root, rect);
    // Example: 4000 x 3000 pixels with one stored node of that size need 192,000,000 bytes against
    // a budget of 134,217,728. Split at row 1536, the lower band needs 98,304,000 and fits. At 128
    // rows or fewer the band is rendered whatever it needs, which ends the recursion.
    if (plan.storedBytes(rootBuffered) > CIRenderer::storageBudget(rect) && rect.h > 2 * CIRenderer::kTileHeight) {
        // Two bands, split on a tile row.
        const int half = ((rect.h / 2 + CIRenderer::kTileHeight - 1) / CIRenderer::kTileHeight)
                         * CIRenderer::kTileHeight;
        const CIPixelRect lower = CIPixelRect::fromEdges(rect.x, rect.y, rect.right(), rect.y + half);
        const CIPixelRect upper = CIPixelRect::fromEdges(rect.x, rect.y + half, rect.right(), rect.top());
        inBands(root, lower, rootBuffered, body);
        inBands(root, upper, rootBuffered, body);
        return;
    }
    body(plan, rect);
}

} // namespace

// Half is 8 bytes per output pixel, so the 128 MB minimum rules up to 16,777,216 pixels, such as
// 4096 x 4096.
std::size_t CIRenderer::storageBudget(const CIPixelRect& rect)
{
    // Half a float image of the output, at least 128 MB: with the per-tile
    // scratch and a blur's strips the working memory stays well below two
    // full-size float buffers.
    const std::size_t half = std::size_t(rect.area()) * sizeof(CIFloat4) / 2;
    return std::max<std::size_t>(half, std::size_t(128) << 20);
}

// A null root gives transparent pixels. Bands write straight to their place in `out`, one after
// the other.
void CIRenderer::renderInto(const CINodeRef& rootRef, const CIPixelRect& rect, const CIPixelView& out)
{
    if (rect.isEmpty())
        return;
    if (!rootRef) {
        out.sub(rect).clear();
        return;
    }
    const CINode* root = unwrap(rootRef.get(), rect);
    inBands(root, rect, false, [&](Plan& plan, const CIPixelRect& band) {
        plan.computeStored();
        plan.computeRoot(band, out.sub(band));
    });
}

// As in renderInto a null root means transparent, but the sink still gets its tiles, so that a
// caller can count on the same calls. The sink must not keep the view it is given.
void CIRenderer::renderTiles(const CINodeRef& rootRef, const CIPixelRect& rect, const TileSink& sink)
{
    if (rect.isEmpty())
        return;
    if (!rootRef) {
        CIEngineArena::parallelFor(tileCount(rect), [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const CIPixelRect tile = tileAt(rect, i);
                CIScratch scratch(tile);
                scratch.view().clear();
                sink(tile, scratch.view());
            }
        });
        return;
    }
    const CINode* root = unwrap(rootRef.get(), rect);
    inBands(root, rect, true, [&](Plan& plan, const CIPixelRect& band) {
        plan.computeStored();
        plan.computeRootTiles(band, sink);
    });
}
