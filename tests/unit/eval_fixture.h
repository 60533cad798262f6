// Shared set-up of the expression and variable tests: the tables installed, errors observable by
// code, and a small variable table.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/script/compiled_tables.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "tests/support/expr_code.h"
#include "tests/support/variable_table.h"

class EvalTest : public ::testing::Test {
protected:
    // Every code that these tests expect gets the text "E<code>", so a dialog names its code.
    static constexpr uint32_t kCodes[] = {101100, 101110, 101140, 101150, 107010, 107011, 107012, 108010, 108210,
                                          160010, 160011, 900030, 900031, 900032, 900033, 900034, 900035};

    void SetUp() override {
        InstallExpressionOperators(true);
        FillExpressionEvaluatorTable();
        InstallArrayAssignTable();
        ResetVmState();
        g_VariableReference = {};
        ErrorMessageTable = {};
        for (uint32_t code : kCodes) {
            texts.push_back(std::to_string(code).insert(0, 1, 'E'));
            ErrorMessageTable.codes[ErrorMessageTable.count++] = code;
        }
        for (uint32_t i = 0; i < ErrorMessageTable.count; ++i) ErrorMessageTable.texts[i] = texts[i].c_str();
        ClearErrors();
    }
    void TearDown() override {
        ErrorMessageTable = {};
        ResetVmState();
        ClearErrors();
    }

    static HeadlessHost& CurrentHost() { return *static_cast<HeadlessHost*>(g_Host); }

    static void ClearErrors() {
        CurrentHost().errorDialogs.clear();
        ResetErrorState();
        g_QuitRequested = 0;
    }

    // The code of the first error reported since the last call (0: none); also checks that a
    // report was fatal.
    static uint32_t TakeError() {
        uint32_t code = 0;
        if (!CurrentHost().errorDialogs.empty()) {
            const std::string& text = CurrentHost().errorDialogs.front();
            size_t e = text.rfind('E');
            code = e == std::string::npos ? 1 : static_cast<uint32_t>(std::strtoul(text.c_str() + e + 1, nullptr, 10));
            EXPECT_EQ(g_QuitRequested.load(), 1) << "error " << code << " was not fatal";
        }
        ClearErrors();
        return code;
    }

    static int64_t Int(const ExprCode& c) { return EvalExprInt(c.data(), c.size()); }
    static double Real(const ExprCode& c) { return EvalExprFloat(c.data(), c.size()); }
    // The text of a string evaluation, "<untouched>" when the result was a number.
    static std::string Text(const ExprCode& c, bool realArithmetic = false) {
        char buffer[kExprTextSize];
        std::strcpy(buffer, "<untouched>");
        uint32_t n = realArithmetic ? EvalExprString2(buffer, c.data(), c.size())
                                    : EvalExprString(buffer, c.data(), c.size());
        std::string s = buffer;
        EXPECT_EQ(n, s == "<untouched>" ? 0u : s.size());
        return s;
    }

    std::vector<std::string> texts;
};
