// A region as rows of pixel spans: for each row from Top(), a sorted list of
// disjoint, non-touching half-open spans [x0, x1). Offsetting is O(1) (an
// offset applied on reading), so the icon cache's regions move to each
// icon's place without copying. Elliptic and polygon regions use the same
// row rules as the drawing of ellipses and polygons, so a hit test agrees
// with what is on the screen.
#pragma once

#include "platform/WinDef.h"

#include <cstdint>
#include <vector>

namespace hv::win {

struct Span {
    int x0, x1;
};

class Region {
public:
    void Clear();
    void SetRect(int left, int top, int right, int bottom);
    void SetRect(const RECT& r) { SetRect(r.left, r.top, r.right, r.bottom); }
    void SetEllipse(int left, int top, int right, int bottom);
    void SetPolygon(const POINT* pts, int count, bool winding);
    // *this = a op b (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF); *this may be a or b.
    void Combine(const Region& a, const Region& b, int op);
    void CopyFrom(const Region& a);
    void Offset(int dx, int dy) {
        ox_ += dx;
        oy_ += dy;
    }
    void UnionRect(const RECT& r);
    void IntersectRect(const RECT& r);
    void SubtractRect(const RECT& r);

    bool IsEmpty() const { return spans_.empty(); }
    bool Contains(int x, int y) const;
    bool IntersectsRect(const RECT& r) const;
    RECT Bounds() const; // {0,0,0,0} when empty
    int Type() const;    // NULLREGION, SIMPLEREGION or COMPLEXREGION
    bool Equals(const Region& o) const;

    // Rows [Top(), Bottom()) in the region's current (offset) coordinates.
    int Top() const { return top_ + oy_; }
    int Bottom() const { return top_ + oy_ + Rows(); }
    int Rows() const { return rowStart_.empty() ? 0 : int(rowStart_.size()) - 1; }

    // Calls f(x0, x1) for each piece of [x0, x1) on row y inside the region.
    template <class F>
    void ForEachInRow(int y, int x0, int x1, F&& f) const {
        int r = y - oy_ - top_;
        if (r < 0 || r >= Rows() || x0 >= x1)
            return;
        const Span* s = spans_.data() + rowStart_[r];
        const Span* e = spans_.data() + rowStart_[r + 1];
        for (; s != e; ++s) {
            int a = s->x0 + ox_, b = s->x1 + ox_;
            if (b <= x0)
                continue;
            if (a >= x1)
                break;
            f(a < x0 ? x0 : a, b > x1 ? x1 : b);
        }
    }

    // Building row by row (rows must come in order, starting at firstRow).
    void BeginBuild(int firstRow);
    void AddSpan(int x0, int x1); // spans of a row in increasing order; touching ones merge
    void EndRow();
    void EndBuild(); // trims empty rows at both ends

private:
    void Normalize();

    int top_ = 0;
    std::vector<uint32_t> rowStart_; // Rows() + 1 entries
    std::vector<Span> spans_;
    int ox_ = 0, oy_ = 0;
};

// The spans of the area an ellipse in (left, top, right, bottom) fills: for
// each row, the pixels whose centres lie inside the ellipse that touches
// the box's edges. first/last are x and x1 (half-open) per row; rows with
// nothing get first == last.
void EllipseRows(int left, int top, int right, int bottom, std::vector<Span>& rows);

// The spans of a polygon (pixel centres inside; even-odd or non-zero winding).
void PolygonRows(const POINT* pts, int count, bool winding, int& firstRow, std::vector<std::vector<Span>>& rows);

} // namespace hv::win
