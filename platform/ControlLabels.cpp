#include "platform/ControlLabels.h"

#include <algorithm>

namespace {
// Dialog units. A label beside its field ends within a few characters of it; one above sits
// within half a line of it.
constexpr int kBesideGap = 24;
constexpr int kAboveGap = 4;
// The closed height of a combo box: its template height is the height with the list dropped
// down, which would make every label below the field "beside" it.
constexpr int kComboLineHeight = 14;

struct Span {
    int from, to; // [from, to)
    bool overlaps(const Span& other) const { return from < other.to && other.from < to; }
};

// How far the label lies from the field: its gap in dialog units, or -1 when it is in no
// place to name the field.
int GapToLabel(const ControlTemplate& field, const ControlTemplate& label) {
    const int lineHeight = field.kind == ControlKind::ComboBox
                               ? std::min(field.height, kComboLineHeight)
                               : field.height;
    const Span fieldLine{field.y, field.y + lineHeight};
    const Span fieldColumns{field.x, field.x + field.width};
    const Span labelLines{label.y, label.y + label.height};
    const Span labelColumns{label.x, label.x + label.width};

    const int besideGap = field.x - labelColumns.to;
    if (labelLines.overlaps(fieldLine) && besideGap >= 0 && besideGap <= kBesideGap) {
        return besideGap;
    }
    const int aboveGap = field.y - labelLines.to;
    if (labelColumns.overlaps(fieldColumns) && aboveGap >= 0 && aboveGap <= kAboveGap) {
        return aboveGap;
    }
    return -1;
}
} // namespace

int LabelRowFor(const std::vector<ControlTemplate>& rows, size_t field) {
    if (field >= rows.size()) {
        return -1;
    }
    int best = -1;
    int bestGap = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != ControlKind::Label) {
            continue;
        }
        const int gap = GapToLabel(rows[field], rows[i]);
        if (gap >= 0 && (best == -1 || gap < bestGap)) {
            best = int(i);
            bestGap = gap;
        }
    }
    return best;
}

QString WithoutMnemonics(const QString& caption) {
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && ++i == caption.size()) {
            break; // a mark with nothing to mark
        }
        text += caption[i];
    }
    return text;
}

QString NameFromLabel(const QString& caption) {
    QString name = WithoutMnemonics(caption).trimmed();
    while (name.endsWith(u':')) {
        name.chop(1);
    }
    return name.trimmed();
}
