#pragma once
// The name gtest gives a case of a table whose names are free text: the case's
// `name` with every character but ASCII letters and digits turned into '_'.

#include <cctype>
#include <string>

namespace quelbor::test {

struct CaseName {
    template <class Info> std::string operator()(const Info& info) const {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    }
};

} // namespace quelbor::test
