#include "orvel/ui/print_operation.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "orvel/ui/canvas.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/view.h"

namespace orvel::ui {

namespace {

// Margins wider than the paper still leave a point to print in rather than no page at all.
constexpr double kLeastPrintable = 1.0;

PrintSink g_printSink;  // main thread only, as all of the toolkit

bool printToQueue(const PrintOperation& operation, const Printer& printer, std::string* error) {
  std::string file = (std::filesystem::temp_directory_path() / "orvel-print-XXXXXX").string();
  const int fd = ::mkstemp(file.data());
  if (fd < 0) {
    if (error) *error = "no temporary file for the job";
    return false;
  }
  ::close(fd);
  bool printed = writePdf(operation, file, error);
  if (printed) {
    // "name/instance": the queue is the name, the instance only a set of options.
    const std::string queue = printer.identifier.substr(0, printer.identifier.find('/'));
    cups_option_t* options = nullptr;
    int count = cupsAddOption("copies", std::to_string(operation.printInfo().copies()).c_str(), 0, &options);
    count = cupsAddOption("media", operation.printInfo().paper().c_str(), count, &options);
    cupsSetServer(nullptr);  // the server named now, as the printer list asks it
    printed = cupsPrintFile(queue.c_str(), file.c_str(), "Orvel", count, options) > 0;
    if (!printed && error) *error = cupsLastErrorString() ? cupsLastErrorString() : "the printer took no job";
    cupsFreeOptions(count, options);
  }
  ::unlink(file.c_str());
  return printed;
}

bool printByDefault(const PrintOperation& operation, std::string* error) {
  const PrintInfo& info = operation.printInfo();
  if (info.jobSavingPath()) return writePdf(operation, *info.jobSavingPath(), error);
  if (info.printer()) return printToQueue(operation, *info.printer(), error);
  if (error) *error = "no printer was chosen";
  return false;
}

}  // namespace

Size PrintOperation::printableSize() const {
  const Size paper = info_.paperSize();
  const auto& margins = info_.margins();
  const double scale = info_.scalingFactor();
  return {std::max(kLeastPrintable, paper.width - margins.left - margins.right) / scale,
          std::max(kLeastPrintable, paper.height - margins.top - margins.bottom) / scale};
}

const std::vector<PrintOperation::Strip>& PrintOperation::strips() const {
  if (!strips_.empty()) return strips_;
  const double height = view_.frame().height();
  const double pageHeight = printableSize().height;
  for (double top = 0; strips_.empty() || top < height;) {
    const double proposed = std::min(height, top + pageHeight);
    double bottom = proposed < height ? view_.adjustPageHeight(top, proposed) : proposed;
    // A view may only shorten a page, and must leave something on it.
    if (!(bottom > top && bottom <= proposed)) bottom = proposed;
    strips_.push_back({top, bottom});
    if (bottom <= top) break;  // a view without height still gets its one page
    top = bottom;
  }
  return strips_;
}

int PrintOperation::pageCount() const { return static_cast<int>(strips().size()); }

void PrintOperation::drawPage(cairo_t* cr, int page) const {
  const Strip strip = strips().at(static_cast<std::size_t>(page));
  const double scale = info_.scalingFactor();
  const Rect frame = view_.frame();
  double top = info_.margins().top;
  if (info_.isVerticallyCentered() && pageCount() == 1)
    top += (printableSize().height - frame.height()) * scale / 2;
  cairo_save(cr);
  // Text is laid out as on an image surface (hinted metrics), where it was measured: lines then
  // wrap and stand on paper where they do on the screen, and page breaks fall between them.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_translate(cr, info_.margins().left, top);
  cairo_scale(cr, scale, scale);
  cairo_rectangle(cr, 0, 0, printableSize().width, strip.bottom - strip.top);
  cairo_clip(cr);
  Canvas canvas(cr, true);
  // The page shows the view's strip; its frame's origin is the page's corner.
  canvas.translate(-frame.x(), -frame.y() - strip.top);
  view_.drawInSuperview(canvas);
  cairo_restore(cr);
}

bool PrintOperation::run(std::string* error) {
  if (error) error->clear();
  if (showsPrintPanel_ && !info_.jobSavingPath()) {
    PrintPanel panel;
    if (panel.runModalWithPrintInfo(info_) != PanelOK) return false;
  }
  return g_printSink ? g_printSink(*this, error) : printByDefault(*this, error);
}

bool writePdf(const PrintOperation& operation, const std::filesystem::path& path, std::string* error) {
  const Size paper = operation.printInfo().paperSize();
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), paper.width, paper.height);
  cairo_t* cr = cairo_create(surface);
  for (int page = 0; page < operation.pageCount(); ++page) {
    operation.drawPage(cr, page);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  if (error) *error = path.string() + ": " + cairo_status_to_string(status);
  return false;
}

void setPrintSink(PrintSink sink) { g_printSink = std::move(sink); }

bool printView(View& view, std::string* error) {
  return PrintOperation(view, PrintInfo::shared()).run(error);
}

}  // namespace orvel::ui
