#include "titler/model/geometry/dbox.h"

#include <algorithm>
#include <cmath>

namespace fw::titler {

void DBOX::Union(const DBOX& other) {
    if (other.IsEmpty())
        return;
    if (IsEmpty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    right = std::max(right, other.right);
    top = std::max(top, other.top);
    bottom = std::min(bottom, other.bottom);
}

bool DBOX::Contains(DPOINT point) const {
    return point.x >= left && point.x < right && point.y <= top && point.y > bottom;
}

DBOX DBOX::Transform(const MAT4& matrix) const {
    const DPOINT corners[4] = {matrix.Apply({left, top}), matrix.Apply({right, top}),
                               matrix.Apply({right, bottom}), matrix.Apply({left, bottom})};
    DBOX result{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const DPOINT& corner : corners) {
        result.left = std::min(result.left, corner.x);
        result.right = std::max(result.right, corner.x);
        result.top = std::max(result.top, corner.y);
        result.bottom = std::min(result.bottom, corner.y);
    }
    return result;
}

MAT4 MAT4::Translation(double x, double y, double z) {
    MAT4 result;
    result.m[3][0] = x, result.m[3][1] = y, result.m[3][2] = z;
    return result;
}

MAT4 MAT4::Scaling(double x, double y, double z) {
    MAT4 result;
    result.m[0][0] = x, result.m[1][1] = y, result.m[2][2] = z;
    return result;
}

MAT4 MAT4::operator*(const MAT4& other) const {
    MAT4 result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[row][k] * other.m[k][column];
            result.m[row][column] = sum;
        }
    return result;
}

DPOINT MAT4::Apply(DPOINT point) const {
    const double x = point.x * m[0][0] + point.y * m[1][0] + m[3][0];
    const double y = point.x * m[0][1] + point.y * m[1][1] + m[3][1];
    const double w = point.x * m[0][3] + point.y * m[1][3] + m[3][3];
    if (w != 1.0 && w != 0.0)
        return {x / w, y / w};
    return {x, y};
}

bool MAT4::Inverse(MAT4* result) const {
    // Gauss-Jordan with partial pivoting on a copy.
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            a[row][column] = m[row][column];
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column]))
                pivot = row;
        if (std::fabs(a[pivot][column]) <= kEpsilon) {
            *result = MAT4{};
            return false;
        }
        if (pivot != column)
            for (int k = 0; k < 8; ++k)
                std::swap(a[pivot][k], a[column][k]);
        const double divisor = a[column][column];
        for (int k = 0; k < 8; ++k)
            a[column][k] /= divisor;
        for (int row = 0; row < 4; ++row) {
            if (row == column)
                continue;
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k)
                a[row][k] -= factor * a[column][k];
        }
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result->m[row][column] = a[row][column + 4];
    return true;
}

void MAT4::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WORD zeros = 0, ones = 0;
        for (int i = 0; i < 16; ++i) {
            const double value = m[i / 4][i % 4];
            if (value == 0.0)
                zeros |= WORD(1u << i);
            else if (value == 1.0)
                ones |= WORD(1u << i);
        }
        ar << zeros << ones;
        for (int i = 0; i < 16; ++i)
            if (!((zeros | ones) & (1u << i)))
                ar << m[i / 4][i % 4];
        return;
    }
    WORD zeros = 0, ones = 0;
    ar >> zeros >> ones;
    for (int i = 0; i < 16; ++i) {
        double& value = m[i / 4][i % 4];
        if (zeros & (1u << i))
            value = 0.0;
        else if (ones & (1u << i))
            value = 1.0;
        else
            ar >> value;
    }
}

}  // namespace fw::titler
