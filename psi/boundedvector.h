#pragma once

#include <cstddef>
#include <vector>

namespace psi {

// A heap vector with a hard capacity. Records keep their loops in these so a
// full PMT costs what it holds, not 200 KB, while the limits stay enforced.
// Growing operations return false instead of passing the capacity.
template <typename T, std::size_t Capacity>
class BoundedVector {
public:
    static constexpr std::size_t capacity() { return Capacity; }

    std::size_t size() const { return items_.size(); }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    [[nodiscard]] bool full() const { return items_.size() >= Capacity; }

    T &operator[](std::size_t i) { return items_[i]; }
    const T &operator[](std::size_t i) const { return items_[i]; }
    T &at(std::size_t i) { return items_.at(i); }
    const T &at(std::size_t i) const { return items_.at(i); }
    T &back() { return items_.back(); }
    const T &back() const { return items_.back(); }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    void clear() { items_.clear(); }

    bool push_back(const T &v)
    {
        if (full())
            return false;
        items_.push_back(v);
        return true;
    }

    // New elements are value-initialised (zero for the byte records).
    bool resize(std::size_t n)
    {
        if (n > Capacity)
            return false;
        items_.resize(n);
        return true;
    }

    bool insert(std::size_t index, const T &v)
    {
        if (full() || index > items_.size())
            return false;
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), v);
        return true;
    }

    bool erase(std::size_t index)
    {
        if (index >= items_.size())
            return false;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }

    friend bool operator==(const BoundedVector &, const BoundedVector &) = default;

private:
    std::vector<T> items_;
};

} // namespace psi
