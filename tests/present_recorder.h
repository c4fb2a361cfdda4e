// How a test sees that a picture was presented: a present step that records.
// While a PresentRecorder lives, the renderer's present step (carpet_present)
// counts each picture and then runs `then` (a program's own step, when the
// test wants that step to run too); it is taken out again on destruction.
#ifndef CARPET_TEST_PRESENT_RECORDER_H
#define CARPET_TEST_PRESENT_RECORDER_H

#include "Carpet.h"

class PresentRecorder {
public:
    explicit PresentRecorder(void (*then)(void) = nullptr)
    {
        count_ = 0;
        then_ = then;
        carpet_present = Record;
    }
    ~PresentRecorder() { carpet_present = nullptr; }
    PresentRecorder(const PresentRecorder &) = delete;
    PresentRecorder &operator=(const PresentRecorder &) = delete;

    // Pictures presented since construction or the last Reset().
    int Count() const { return count_; }
    void Reset() { count_ = 0; }

private:
    static void Record()
    {
        ++count_;
        if (then_ != nullptr)
            then_();
    }
    static inline int count_ = 0;
    static inline void (*then_)(void) = nullptr;
};

#endif
