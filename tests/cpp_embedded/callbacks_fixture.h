// What the date, decimal, variant and value-callback tests share: the
// values fixture with helpers of their own, and the answer of a call as text
// ("Type: message" for an error).
#pragma once

#include "tests/cpp_embedded/values_fixture.h"

#include <string>

namespace inkmere::testing {

inline constexpr const char* kCallbackHelpers = R"(
import decimal, uuid
from datetime import datetime, date, time, timedelta, timezone
from decimal import Decimal, DecimalTuple
def ticks(d):
    return (d - datetime(1, 1, 1, tzinfo=d.tzinfo)) // timedelta(microseconds=1) * 10
def tz(hours=0, minutes=0, name=None):
    delta = timedelta(hours=hours, minutes=minutes)
    return timezone(delta) if name is None else timezone(delta, name)
class OffsetFive(datetime):
    def utcoffset(self): return 5
class OffsetHuge(datetime):
    def utcoffset(self): return timedelta(days=10675200)
class OffsetRaises(datetime):
    def utcoffset(self): raise ValueError('no offset')
class DeltaSub(timedelta): pass
class TupleSub(tuple): pass
class DictSub(dict): pass
class Boom:
    def __eq__(self, other): raise ValueError('boom')
    __hash__ = None
BOOM = Boom()
class Plain: pass
)";

class CallbacksTest : public ValuesTest {
protected:
    void SetUp() override {
        ValuesTest::SetUp();
        if (HasFatalFailure()) return;
        Ref result(PyRun_String(kCallbackHelpers, Py_file_input, namespace_.get(), namespace_.get()));
        ASSERT_TRUE(result) << take_error();
    }

    // repr() of a new reference, or the pending error; the reference is released.
    std::string shown(PyObject* result) {
        Ref owned(result);
        if (!owned) return PyErr_Occurred() ? take_error() : "<null without an error>";
        EXPECT_FALSE(PyErr_Occurred());
        Ref text(PyObject_Repr(owned.get()));
        return text ? text_of(text.get()) : take_error();
    }

    // The repr of an expression among the helpers.
    std::string repr_of(const std::string& expression) { return shown(value(expression).release()); }
};

}  // namespace inkmere::testing
