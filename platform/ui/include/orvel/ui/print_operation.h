// Printing a view: its picture cut into pages of the print information's paper, inside the
// margins and at its scale, written as a PDF file or handed to a printer.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orvel/ui/geometry.h"
#include "orvel/ui/print_panel.h"

typedef struct _cairo cairo_t;

namespace orvel::ui {

class View;

class PrintOperation {
 public:
  PrintOperation(View& view, PrintInfo& info) : view_(view), info_(info) {}

  // The print panel comes first unless the job is saved to a file, whose destination is chosen.
  void setShowsPrintPanel(bool on) { showsPrintPanel_ = on; }
  // Runs the panel, then prints the pages; false when the panel was cancelled (error left empty)
  // or printing failed (*error says why).
  bool run(std::string* error = nullptr);

  const View& view() const { return view_; }
  const PrintInfo& printInfo() const { return info_; }
  // The view's height shares out into strips at most as high as the page's printable height, each
  // ended where the view says no line is cut; at least one. Laid out when first asked.
  int pageCount() const;
  // Draws page `page` (from 0) into `cr`, whose user space is the upright page in points, y down
  // from its top-left corner.
  void drawPage(cairo_t* cr, int page) const;

 private:
  // The printable part of the page, in the view's points.
  Size printableSize() const;
  // Each page's strip of the view: its top and bottom, counted down from the view's top edge.
  struct Strip {
    double top, bottom;
  };
  const std::vector<Strip>& strips() const;

  View& view_;
  PrintInfo& info_;
  bool showsPrintPanel_ = true;
  mutable std::vector<Strip> strips_;
};

// Writes every page as a PDF file.
bool writePdf(const PrintOperation& operation, const std::filesystem::path& path, std::string* error);

// What prints the pages once the panel is done: by default the PDF is written to the job's saving
// path, or written to a temporary file and given to the printer's print queue. A backend puts its
// own in place; an empty one gives the default back.
using PrintSink = std::function<bool(const PrintOperation&, std::string* error)>;
void setPrintSink(PrintSink sink);

// The standard print action: the view through the shared print information, with its panel.
bool printView(View& view, std::string* error = nullptr);

}  // namespace orvel::ui
