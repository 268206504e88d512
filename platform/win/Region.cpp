/*
 * Builds, combines and queries sets of pixels held as sorted half-open spans, row by row.
 * Rectangles fill the storage directly; ellipses, polygons and Combine go through BeginBuild,
 * AddSpan, EndRow and EndBuild, in that order, one EndRow per row. EndBuild trims empty outer
 * rows, and Bounds and Equals rely on that trimmed, merged form. Stored spans exclude the offset
 * ox_, oy_, so code that reads spans_ directly has to add it, while the builders start from a zero
 * offset.
 */
#include "platform/win/Region.h"

#include "platform/WinGdi.h"

#include <algorithm>
#include <cmath>

namespace hv::win {

namespace {

// C++ division truncates towards zero, so a negative inexact quotient is lowered by one: -3 / 2
// gives -1, corrected to -2. CeilDiv negates twice to reuse this, so CeilDiv(-3, 2) is -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Largest r with r * r <= v, and 0 for v <= 0. A double holds integers exactly only up to 2^53, so
// the two loops correct an estimate that rounding has pushed off.
int64_t ISqrt(int64_t v) {
    if (v <= 0)
        return 0;
    int64_t r = int64_t(std::sqrt(double(v)));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// Merges two sorted span lists of one row by a boolean operation.
template <class Op>
void MergeRow(const Span* a, const Span* ae, int oxa, const Span* b, const Span* be, int oxb, Op op,
              std::vector<Span>& out, size_t rowBegin) {
    // op must give false for (false, false): both lists end with inA and inB false, and that is
    // what closes the last output span.
    bool inA = false, inB = false, inOut = false;
    int start = 0;
    // Sweep over all boundaries in increasing x.
    while (a != ae || b != be) {
        // A finished list reports INT32_MAX, which loses to the other list's boundaries as long as
        // real coordinates stay below it.
        int xa = a != ae ? (inA ? a->x1 + oxa : a->x0 + oxa) : INT32_MAX;
        int xb = b != be ? (inB ? b->x1 + oxb : b->x0 + oxb) : INT32_MAX;
        int x = std::min(xa, xb);
        // Both lists take their boundary at x before op is asked. XOR of [0,5) and [5,9) therefore
        // sees no gap at 5 and gives one span [0,9).
        if (xa == x) {
            if (inA) {
                inA = false;
                ++a;
            } else {
                inA = true;
            }
        }
        if (xb == x) {
            if (inB) {
                inB = false;
                ++b;
            } else {
                inB = true;
            }
        }
        bool now = op(inA, inB);
        if (now != inOut) {
            if (now) {
                start = x;
            } else if (x > start) {
                // Touching spans within one input list close and reopen at the same x in two
                // passes; joining them here keeps the output spans apart. rowBegin stops a join
                // with the row before.
                if (out.size() > rowBegin && out.back().x1 == start)
                    out.back().x1 = x;
                else
                    out.push_back({start, x});
            }
            inOut = now;
        }
    }
}

} // namespace

void Region::Clear() {
    top_ = 0;
    ox_ = oy_ = 0;
    rowStart_.clear();
    spans_.clear();
}

// The single 0 in rowStart_ marks where the first row's spans begin. AddSpan reads
// rowStart_.back(), so it needs this call first.
void Region::BeginBuild(int firstRow) {
    Clear();
    top_ = firstRow;
    rowStart_.push_back(0);
}

void Region::AddSpan(int x0, int x1) {
    if (x1 <= x0)
        return;
    size_t rowBegin = rowStart_.back();
    // Only the row's last span is compared, which is why spans must arrive in increasing order.
    // [2,5) followed by [5,8) becomes [2,8).
    if (spans_.size() > rowBegin && spans_.back().x1 >= x0) {
        spans_.back().x1 = std::max(spans_.back().x1, x1);
        return;
    }
    spans_.push_back({x0, x1});
}

// A row that got no spans repeats the previous entry, which is how an empty row is stored.
void Region::EndRow() { rowStart_.push_back(uint32_t(spans_.size())); }

void Region::EndBuild() { Normalize(); }

void Region::Normalize() {
    // Trim empty rows at the top and the bottom.
    int rows = Rows();
    int first = 0;
    while (first < rows && rowStart_[first] == rowStart_[first + 1])
        ++first;
    if (first == rows) {
        // Clear also zeroes the offset, so it is saved and put back around the call.
        int keepOx = ox_, keepOy = oy_;
        Clear();
        ox_ = keepOx;
        oy_ = keepOy;
        return;
    }
    int last = rows;
    while (last > first && rowStart_[last - 1] == rowStart_[last])
        --last;
    if (first > 0 || last < rows) {
        // With rowStart_ {0,0,2,3,3}, first is 1 and last is 3: the new table is {0,2,3} and top_
        // moves down by one. The tail is erased before the head so that rowStart_[last] still
        // indexes the right span, and rowStart_ is replaced only after its last use.
        uint32_t base = rowStart_[first];
        std::vector<uint32_t> rs(rowStart_.begin() + first, rowStart_.begin() + last + 1);
        for (auto& v : rs)
            v -= base;
        spans_.erase(spans_.begin() + rowStart_[last], spans_.end());
        spans_.erase(spans_.begin(), spans_.begin() + base);
        rowStart_ = std::move(rs);
        top_ += first;
    }
}

void Region::SetRect(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    Clear();
    if (left == right || top == bottom)
        return;
    top_ = top;
    int rows = bottom - top;
    rowStart_.resize(size_t(rows) + 1);
    // Each row holds the same single span, so row i starts at index i. Corners (10,5) and (4,7)
    // give two rows of [4,10) and rowStart_ {0,1,2}.
    spans_.assign(size_t(rows), Span{left, right});
    for (int i = 0; i <= rows; ++i)
        rowStart_[size_t(i)] = uint32_t(i);
}

void EllipseRows(int left, int top, int right, int bottom, std::vector<Span>& rows) {
    rows.clear();
    // Reversed boxes give no rows here; SetEllipse orders the edges first. The products below
    // reach about W^2 H^2 and must fit 64 bits, so W * H has to stay under roughly three billion.
    int64_t W = right - left, H = bottom - top;
    if (W <= 0 || H <= 0)
        return;
    rows.resize(size_t(H));
    // In doubled coordinates about the centre, pixel (x, y) is inside when
    // X^2 H^2 + Y^2 W^2 <= W^2 H^2, X = 2(x-left)+1-W, Y = 2(y-top)+1-H.
    for (int64_t r = 0; r < H; ++r) {
        int64_t Y = 2 * r + 1 - H;
        int64_t R = W * W * (H * H - Y * Y);
        // m is the largest |X| inside the ellipse on this row. For a 4 by 4 box, row 0 has Y = -3,
        // R = 112 and m = 2, so lo = 1 and hi = 2: the middle two pixels. Row 1 has m = 3 and
        // fills all four.
        int64_t m = ISqrt(R / (H * H));
        while ((m + 1) * (m + 1) * H * H <= R)
            ++m;
        while (m > 0 && m * m * H * H > R)
            --m;
        int64_t lo = CeilDiv(W - 1 - m, 2), hi = FloorDiv(W - 1 + m, 2);
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, W - 1);
        if (hi < lo)
            rows[size_t(r)] = Span{left, left};
        else
            rows[size_t(r)] = Span{int(left + lo), int(left + hi + 1)};
    }
}

void Region::SetEllipse(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    std::vector<Span> rows;
    EllipseRows(left, top, right, bottom, rows);
    BeginBuild(top);
    for (const Span& s : rows) {
        // AddSpan drops the empty spans of rows without pixels, but EndRow still counts them, so
        // later rows keep their y.
        AddSpan(s.x0, s.x1);
        EndRow();
    }
    EndBuild();
}

void PolygonRows(const POINT* pts, int count, bool winding, int& firstRow, std::vector<std::vector<Span>>& rows) {
    rows.clear();
    firstRow = 0;
    if (count < 3)
        return;
    int minY = pts[0].y, maxY = pts[0].y;
    for (int i = 1; i < count; ++i) {
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
    }
    firstRow = minY;
    rows.resize(size_t(maxY - minY));
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> xs;
    for (int y = minY; y < maxY; ++y) {
        double yc = y + 0.5;
        xs.clear();
        for (int i = 0; i < count; ++i) {
            const POINT& p = pts[i];
            // The modulo joins the last point to the first, so the outline is closed without
            // repeating a point.
            const POINT& q = pts[(i + 1) % count];
            // Horizontal edges cross no scan line, and would divide by zero below.
            if (p.y == q.y)
                continue;
            bool down = p.y < q.y;
            double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
            // Vertices have integer y and yc lies halfway between, so no scan line meets a vertex
            // and each crossing counts once. The edge (0,0) to (4,8) at y = 2 has yc = 2.5 and
            // crosses at x = 1.25.
            if (yc < y0 || yc >= y1)
                continue;
            double x = p.x + (yc - p.y) * double(q.x - p.x) / double(q.y - p.y);
            xs.push_back({x, down ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
        auto& row = rows[size_t(y - minY)];
        int wind = 0;
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            wind += xs[k].dir;
            // Between sorted crossings k and k + 1, even-odd fills after every even k; winding
            // fills while the signed count is not zero, so overlapping loops of one direction stay
            // filled.
            bool inside = winding ? wind != 0 : (k % 2 == 0);
            if (!inside)
                continue;
            // Pixel x is inside when its centre x + 0.5 lies in [xa, xb).
            int a = int(std::ceil(xs[k].x - 0.5));
            // Crossings at 1.25 and 3.5 round to 1 and 3, giving pixels 1 and 2; pixel 3 has its
            // centre exactly on the right edge and stays out.
            int b = int(std::ceil(xs[k + 1].x - 0.5));
            if (b > a) {
                // Under the winding rule neighbouring pieces can share a crossing, and they are
                // joined into one span here.
                if (!row.empty() && row.back().x1 >= a)
                    row.back().x1 = std::max(row.back().x1, b);
                else
                    row.push_back({a, b});
            }
        }
    }
}

void Region::SetPolygon(const POINT* pts, int count, bool winding) {
    int first = 0;
    std::vector<std::vector<Span>> rows;
    PolygonRows(pts, count, winding, first, rows);
    BeginBuild(first);
    for (const auto& row : rows) {
        for (const Span& s : row)
            AddSpan(s.x0, s.x1);
        EndRow();
    }
    EndBuild();
}

void Region::CopyFrom(const Region& a) {
    if (&a == this)
        return;
    // Spans are stored without the offset, so ox_ and oy_ must be copied along with them.
    top_ = a.top_;
    rowStart_ = a.rowStart_;
    spans_ = a.spans_;
    ox_ = a.ox_;
    oy_ = a.oy_;
}

void Region::Combine(const Region& a, const Region& b, int op) {
    if (op == RGN_COPY) {
        CopyFrom(a);
        return;
    }
    int top, bottom;
    if (a.IsEmpty() && b.IsEmpty()) {
        Clear();
        return;
    }
    // An empty region's Top() is merely its offset, so it must not stretch the row range.
    if (a.IsEmpty()) {
        top = b.Top();
        bottom = b.Bottom();
    } else if (b.IsEmpty()) {
        top = a.Top();
        bottom = a.Bottom();
    } else {
        top = std::min(a.Top(), b.Top());
        bottom = std::max(a.Bottom(), b.Bottom());
    }
    // Built apart and swapped in at the end, because a or b may be *this and is read until the
    // last row.
    Region out;
    out.BeginBuild(top);
    static const Span* const kNone = nullptr;
    for (int y = top; y < bottom; ++y) {
        const Span *as = kNone, *ae = kNone, *bs = kNone, *be = kNone;
        // Top() includes the vertical offset, so ra and rb index the stored rows directly. A
        // region without row y supplies an empty list.
        int ra = y - a.Top(), rb = y - b.Top();
        if (ra >= 0 && ra < a.Rows()) {
            as = a.spans_.data() + a.rowStart_[size_t(ra)];
            ae = a.spans_.data() + a.rowStart_[size_t(ra) + 1];
        }
        if (rb >= 0 && rb < b.Rows()) {
            bs = b.spans_.data() + b.rowStart_[size_t(rb)];
            be = b.spans_.data() + b.rowStart_[size_t(rb) + 1];
        }
        const size_t rowBegin = out.spans_.size();
        switch (op) {
        case RGN_AND:
            MergeRow(as, ae, a.ox_, bs, be, b.ox_, [](bool x, bool y2) { return x && y2; }, out.spans_, rowBegin);
            break;
        case RGN_OR:
            MergeRow(as, ae, a.ox_, bs, be, b.ox_, [](bool x, bool y2) { return x || y2; }, out.spans_, rowBegin);
            break;
        case RGN_XOR:
            MergeRow(as, ae, a.ox_, bs, be, b.ox_, [](bool x, bool y2) { return x != y2; }, out.spans_, rowBegin);
            break;
        // Any other op value also lands here. [0,10) less [3,5) gives [0,3) and [5,10).
        default: // RGN_DIFF
            MergeRow(as, ae, a.ox_, bs, be, b.ox_, [](bool x, bool y2) { return x && !y2; }, out.spans_, rowBegin);
            break;
        }
        out.EndRow();
    }
    out.EndBuild();
    top_ = out.top_;
    rowStart_.swap(out.rowStart_);
    spans_.swap(out.spans_);
    // MergeRow has already added the offsets to the spans; keeping the old ones would shift the
    // result twice.
    ox_ = oy_ = 0;
}

void Region::UnionRect(const RECT& r) {
    Region t;
    t.SetRect(r);
    Combine(*this, t, RGN_OR);
}

void Region::IntersectRect(const RECT& r) {
    Region t;
    t.SetRect(r);
    Combine(*this, t, RGN_AND);
}

void Region::SubtractRect(const RECT& r) {
    Region t;
    t.SetRect(r);
    Combine(*this, t, RGN_DIFF);
}

bool Region::Contains(int x, int y) const {
    bool hit = false;
    ForEachInRow(y, x, x + 1, [&](int, int) { hit = true; });
    return hit;
}

bool Region::IntersectsRect(const RECT& r) const {
    // r is used as given, without the edge swap SetRect does: a reversed or empty rectangle meets
    // nothing.
    int y0 = std::max(r.top, Top()), y1 = std::min(r.bottom, Bottom());
    for (int y = y0; y < y1; ++y) {
        bool hit = false;
        ForEachInRow(y, r.left, r.right, [&](int, int) { hit = true; });
        if (hit)
            return true;
    }
    return false;
}

RECT Region::Bounds() const {
    if (IsEmpty())
        return RECT{};
    int l = INT32_MAX, r = INT32_MIN;
    for (int i = 0; i < Rows(); ++i) {
        uint32_t s = rowStart_[size_t(i)], e = rowStart_[size_t(i) + 1];
        // Rows inside the region can be empty, and spans_[e - 1] would then belong to another row.
        if (s == e)
            continue;
        l = std::min(l, spans_[s].x0);
        r = std::max(r, spans_[e - 1].x1);
    }
    return RECT{l + ox_, Top(), r + ox_, Bottom()};
}

int Region::Type() const {
    if (IsEmpty())
        return NULLREGION;
    const Span first = spans_[0];
    for (int i = 0; i < Rows(); ++i) {
        uint32_t s = rowStart_[size_t(i)], e = rowStart_[size_t(i) + 1];
        // The count is tested first, so an empty row makes the region complex without its missing
        // span being read.
        if (e - s != 1 || spans_[s].x0 != first.x0 || spans_[s].x1 != first.x1)
            return COMPLEXREGION;
    }
    return SIMPLEREGION;
}

bool Region::Equals(const Region& o) const {
    if (IsEmpty() || o.IsEmpty())
        return IsEmpty() && o.IsEmpty();
    if (Top() != o.Top() || Rows() != o.Rows() || spans_.size() != o.spans_.size())
        return false;
    if (rowStart_ != o.rowStart_)
        return false;
    // Offsets are added before comparing, so [0,3) moved by 5 equals [5,8) built in place.
    for (size_t i = 0; i < spans_.size(); ++i)
        if (spans_[i].x0 + ox_ != o.spans_[i].x0 + o.ox_ || spans_[i].x1 + ox_ != o.spans_[i].x1 + o.ox_)
            return false;
    return true;
}

} // namespace hv::win
