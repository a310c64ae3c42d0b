// Tables as sources and targets of drags: rows dragged out through the data source, drops taken
// at a row.
#include <cmath>

#include "orvel/ui/image.h"
#include "orvel/ui/table_view.h"

namespace orvel::ui {

namespace {

// How far a pressed row moves before it is dragged rather than clicked.
constexpr double kDragDistance = 3;

}  // namespace

void TableView::mouseDragged(const MouseEvent& event) {
  if (!pressedAt_ || !dataSource_ || selection_.empty()) return;
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  if (std::hypot(local.x - pressedAt_->x, local.y - pressedAt_->y) < kDragDistance) return;
  const Point start = *pressedAt_;
  pressedAt_.reset();
  const std::vector<std::size_t> rows(selection_.begin(), selection_.end());
  DraggingPasteboard pasteboard;
  if (!dataSource_->writeRows(*this, rows, pasteboard)) return;
  const Rect row = rectOfRow(rows.front());
  dragImage(std::make_shared<Image>(static_cast<int>(std::ceil(row.width())),
                                    static_cast<int>(std::ceil(row.height()))),
            start, std::move(pasteboard));
}

void TableView::mouseUp(const MouseEvent&) { pressedAt_.reset(); }

bool TableView::performDragOperation(const DraggingInfo& info) {
  if (!dataSource_) return false;
  const Point local = convertPointFromView(info.locationInWindow, nullptr);
  const std::size_t count = numberOfRows();
  // The middle half of a row is on it; its upper and lower quarters are above it and above the
  // next; the header and the space below the rows are above the first row and after the last.
  std::size_t row = count;
  TableDropOperation operation = TableDropOperation::Above;
  if (header_ && local.y < kHeaderHeight) {
    row = 0;
  } else if (const auto under = rowAtPoint(local)) {
    const Rect rect = rectOfRow(*under);
    const double within = (local.y - rect.minY()) / rect.height();
    row = within < 0.25 ? *under : within > 0.75 ? *under + 1 : *under;
    if (within >= 0.25 && within <= 0.75) operation = TableDropOperation::On;
  }
  if (!dataSource_->validateDrop(*this, info, row, operation)) return false;
  return dataSource_->acceptDrop(*this, info, row, operation);
}

}  // namespace orvel::ui
