// The table of one vector code of the blend forms. Include after the forms, outside the vector
// target, so that building the table runs on any processor.
#pragma once

#include <utility>

namespace {

template <class V, size_t... M>
BlendFormKernels MakeVectorForms(std::index_sequence<M...>) {
    return {{OpaqueFullV<V, M>...}, {OpaquePartialV<V, M>...}, {AlphaFullV<V, M>...},
            {AlphaPartialV<V, M>...}, {MaskV<V, M>...},          {MaskAlphaV<V, M>...}};
}

}  // namespace
