// A test page that ends a task with a given result, for the result page to read.
#pragma once

#include <string>

#include "LMPageActionResultHolder.h"
#include "RecordingPage.h"

namespace lumetra::test {

struct TaskResult {
    bool succeeded = true;
    std::string explanation;
};

inline TaskResult& taskResult() {
    static TaskResult shared;
    return shared;
}

class ResultHolderPage : public RecordingPage, public LMPageActionResultHolder {
public:
    explicit ResultHolderPage(int id) : RecordingPage(id), result_(taskResult()) {}
    bool succeeded() const override { return result_.succeeded; }
    std::string statusExplanation() const override { return result_.explanation; }

private:
    TaskResult result_;
};

inline void registerResultHolderPage(int id) {
    LMMainWindowController::registerPageViewClass(id, [id] {
        auto page = std::make_shared<ResultHolderPage>(id);
        page->loadInterface();
        return page;
    });
}

}  // namespace lumetra::test
