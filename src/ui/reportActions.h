#pragma once

// The finished list's own actions: Ctrl+C copies the selected rows as
// tab-separated text, and the context menu saves the last run's report as
// the command line's --report CSV.

#include "reportCsv.h"

#include <functional>
#include <vector>

class TListView;

void addReportActions(TListView *list, std::function<const std::vector<ReportRow> &()> report);

// The selected rows' captions and cells, in row order.
std::vector<std::vector<std::string>> selectedRows(const TListView *list);
