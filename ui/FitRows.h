#pragma once
// Pages are laid out in fixed pixels for their Chinese texts. After such a
// layout, this widens each caption, check box or skinned button of a row
// whose text does not fit, and moves the controls beside it along by as
// much: to the right where the row has room before the page's edge, else
// to the left, else from both ends into the row's widest gap. Controls that
// fit keep their places and sizes; rows that share columns move their
// columns together so the page stays aligned. Then each caption of one line
// that labels a field beside it takes the field's line: its text centred in
// the field's height.
class QWidget;

namespace kavo::ui {

void FitRowsToTexts(QWidget* page);

}  // namespace kavo::ui
