// Shared pieces of the embedded-interpreter tests: one interpreter for the
// whole binary, started by main() with the runtime's names interned.
#pragma once

#include "runtime/core/python.h"

#include <gtest/gtest.h>

#include <string>

namespace inkmere::testing {

using runtime::Ref;

// Runs statements in a fresh namespace and returns its dictionary (null,
// with the error printed, when they raise).
Ref run(const std::string& code);
// Evaluates an expression in __main__.
Ref eval(const std::string& expression);

std::string text_of(PyObject* str);

// The pending exception's type name and message, cleared; "" when none.
std::string take_error();

// "TypeName: message" of an exception object.
std::string describe(PyObject* exception);

class Embedded : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(take_error(), "") << "a test left an error pending";
    }
};

}  // namespace inkmere::testing
