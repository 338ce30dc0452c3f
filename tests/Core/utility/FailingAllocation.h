#pragma once
// While an object of this type lives, every non-throwing allocation (new (std::nothrow)) of this
// test program returns null, so the paths that handle exhausted memory can be seen.
namespace testsupport {

class FailingNothrowAllocation {
public:
    FailingNothrowAllocation();
    ~FailingNothrowAllocation();
    FailingNothrowAllocation(const FailingNothrowAllocation&) = delete;
    FailingNothrowAllocation& operator=(const FailingNothrowAllocation&) = delete;
};

}  // namespace testsupport
