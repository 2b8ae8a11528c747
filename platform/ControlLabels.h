// Which label names an edit or a combo box. A dialog template does not say: its rows are in
// tab order, and a field's label may come before it, after it, or in a block of labels of its
// own. The layout says it, as a sighted user reads it: the label stands on the field's line to
// its left, or just above it.
#pragma once

#include "res/DialogTemplate.h"

#include <QString>
#include <vector>

// The index of the label row that names rows[field], or -1 when no label stands there. The
// nearest wins when two do.
int LabelRowFor(const std::vector<ControlTemplate>& rows, size_t field);

// A caption as it is read out: "&x" shows x underlined, "&&" shows one "&".
QString WithoutMnemonics(const QString& caption);

// A label's caption as the name of the field it labels: without its mnemonic marks and
// without the colon that a label ends with.
QString NameFromLabel(const QString& caption);
