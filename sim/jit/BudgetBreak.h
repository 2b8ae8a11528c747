// Lets a signal that arrives while translated code runs end the run of blocks at the next
// block boundary: the handler takes away translated code's instruction budget (the register
// the blocks count down), so that the next block's budget check fails and leaves for the
// engine, which gives the budget back and looks at what arrived. Without it, translated code
// would run on to the end of its slice before the engine could look.
//
// Only code in the blocks' range is touched. Elsewhere (the engine's C++, a model's hook that a
// block called, the trampolines) the register may hold anything, and the engine finds the
// signal at the end of the slice instead. Inside a block's own budget check, between the
// compare and the subtraction, the block has already decided that its count fits: the register
// keeps that count, so that the subtraction leaves zero rather than wrapping around.
#pragma once

#include <cstdint>

namespace sim::budgetbreak {

// While one lives, an arriving signal takes the budget of translated code in [begin, end).
class Armed {
public:
    Armed(const uint8_t* begin, const uint8_t* end);
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// The budget taken since the last call (0: none), for the engine to give back.
uint64_t TakeBack();

// What the budget register must keep when code is interrupted at rip: the block's count when
// rip lies inside its budget check after the compare, else 0.
uint64_t BudgetToKeep(const uint8_t* rip);

// Takes the budget above what must be kept from budget, as the handler does with the register
// of the interrupted code at rip; answers what it took.
uint64_t Take(const uint8_t* rip, uint64_t& budget);

} // namespace sim::budgetbreak
