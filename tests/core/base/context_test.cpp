/*
 * Tests the engine context: error codes and their formatted text, the try-frame stack that
 * EngineTry, EngineFinally and EngineRecover push and pop, allocation through the context's hooks,
 * and what a raise does when no frame is open. A code keeps its category above the low 16 bits and
 * its row in the low ones, so 0x10025 belongs to Cos Object Level. RaisedBy from the fixture
 * support runs a body and returns the code it raised, 0 when none. A frame that catches a raise
 * runs its clean-up and passes the code outward, and tryDepth must be back to 0 after every
 * pattern.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "engine/core/base/context.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::EngineTest;
using test::RaisedBy;

// The first call, with nullptr, only measures. The buffer is one larger and filled with 0x7f, so a
// missing terminator or a length that differs from the measured one shows up.
std::string ErrorText(ErrorCode code) {
  std::string text(FormatErrorText(code, nullptr) + 1, '\x7f');
  const size_t length = FormatErrorText(code, text.data());
  EXPECT_EQ(text[length], '\0');
  text.resize(length);
  return text;
}

// Each text reads "<category> ( <message> )"; "General Level ( Not Enough Memory )" is 13 + 3 + 17
// + 2 = 35 characters.
TEST(ErrorTextTest, FormatsCategoryAndMessage) {
  const struct {
    ErrorCode code;
    const char* text;
  } cases[] = {
      {0, "General Level ( No Error )"},
      {2, "General Level ( Not Enough Memory )"},
      {22, "General Level ( I/O Error )"},
      {0x10025, "Cos Object Level ( Cannot Insert Object With Parrent )"},
      {0x10027, "Cos Object Level ( Direct Object Was Found )"},
      {0x20006, "File Level ( Corrupted File )"},
      {0x30004, "Page Level ( Cannot Create EMF File )"},
      {0x40010, "Document Level ( Not valid mask image  )"},
      {0x40014, "Document Level ( Cannot change value for AcroForm )"},
      {0x50007, "Signature Level ( Bad Password )"},
      {0x50008, "Signature Level ( Private Key Is Damaged )"},
      {0x50009, "Signature Level ( Certificate Does Not Match Private Key )"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorText(c.code), c.text) << std::hex << c.code;
    EXPECT_EQ(FormatErrorText(c.code, nullptr), std::strlen(c.text));
  }
  EXPECT_EQ(FormatErrorText(2, nullptr), 35u);
  EXPECT_EQ(FormatErrorText(0x10025, nullptr), 54u);
}

// Each named constant has the code of its row, and formats the row's text.
TEST(ErrorTextTest, NamedCodesFormatTheirOwnText) {
// TAVEX_ERROR_CODES applies the first macro to each named row and the second to each unnamed one.
// A named row checks its constant's value and that its message appears in parentheses; unnamed
// rows expand to nothing.
#define EXPECT_NAMED_ERROR(category, index, name, text)                         \
  EXPECT_EQ(err::name, MakeErrorCode(category, index));                        \
  EXPECT_NE(ErrorText(err::name).find(std::string("( ") + text + " )"), std::string::npos);
#define IGNORE_UNNAMED_ERROR(category, index, text)
  TAVEX_ERROR_CODES(EXPECT_NAMED_ERROR, IGNORE_UNNAMED_ERROR)
#undef EXPECT_NAMED_ERROR
#undef IGNORE_UNNAMED_ERROR
}

// A failed system call's errno value is named after the message; 0 names
// nothing, and the length is measured the same way.
TEST(ErrorTextTest, ASystemErrorIsNamedAfterTheMessage) {
  // A nonzero system error adds ": " and the system's message before the closing parenthesis; 0
  // adds nothing.
  const struct {
    ErrorCode code;
    int systemError;
    const char* text;
  } cases[] = {
      {err::kCannotSaveBuffer, ENOSPC,
       "General Level ( Cannot Save Buffer To File: No space left on device )"},
      {err::kCannotSaveBuffer, EFBIG,
       "General Level ( Cannot Save Buffer To File: File too large )"},
      {err::kCannotReceiveFileSize, EIO,
       "General Level ( Cannot Receive File Size: Input/output error )"},
      {err::kCannotCreateFile, EACCES, "General Level ( Cannot Create File: Permission denied )"},
      {err::kCannotSaveBuffer, 0, "General Level ( Cannot Save Buffer To File )"},
  };
  for (const auto& c : cases) {
    std::string text(FormatErrorText(c.code, c.systemError, nullptr) + 1, '\x7f');
    const size_t length = FormatErrorText(c.code, c.systemError, text.data());
    EXPECT_EQ(text[length], '\0');
    text.resize(length);
    EXPECT_EQ(text, c.text);
  }
  // A value the system has no text for still reads as one.
  std::string unknown(FormatErrorText(10, 99999, nullptr) + 1, '\0');
  unknown.resize(FormatErrorText(10, 99999, unknown.data()));
  EXPECT_EQ(unknown.rfind("General Level ( Cannot Save Buffer To File: ", 0), 0u) << unknown;
  EXPECT_NE(unknown.find("99999"), std::string::npos) << unknown;
}

// Past the end of a table or in a category with no table, the text is still nonempty and its
// length still matches the measuring call.
TEST(ErrorTextTest, CodesOutsideTheTablesStayInsideThem) {
  // One past the end of every table, and categories that do not exist.
  for (ErrorCode code : {23u, 0x10028u, 0x20007u, 0x30005u, 0x40015u, 0x5000Au, 0x60000u,
                         0xFFFFFFFFu}) {
    const std::string text = ErrorText(code);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.size(), FormatErrorText(code, nullptr));
  }
}

// GetErrorCode accepts nullptr and gives 0; the well-known cache starts with kNoAtom in its first
// and last slots, and raising on out-of-memory is on.
TEST_F(EngineTest, NewContextStartsClean) {
  EXPECT_EQ(GetErrorCode(context), 0u);
  EXPECT_EQ(GetErrorCode(nullptr), 0u);
  EXPECT_EQ(context->tryDepth, 0u);
  EXPECT_EQ(context->wellKnownNames[0], kNoAtom);
  EXPECT_EQ(context->wellKnownNames[kWellKnownNameSlots - 1], kNoAtom);
  EXPECT_EQ(context->raiseOnOutOfMemory, 1);
}

// Nine pushes give capacity 4, then 8 from the fifth and 12 from the ninth.
TEST_F(EngineTest, FrameStackGrowsByTheCommonRule) {
  const uint32_t expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 12};
  for (uint32_t capacity : expected) {
    PushTryFrame(context);
    EXPECT_EQ(context->tryCapacity, capacity);
  }
  EXPECT_EQ(context->tryDepth, 9u);
  for (int i = 0; i < 9; ++i) PopTryFrame(context);
  // Popping with no frame open leaves the depth at 0, and capacity never shrinks on pop.
  PopTryFrame(context);  // none open: nothing changes
  EXPECT_EQ(context->tryDepth, 0u);
  EXPECT_EQ(context->tryCapacity, 12u);

  // GrowCapacity on its own from 0; the stack above only reaches its first three values.
  uint32_t capacity = 0;
  std::string sequence;
  for (int i = 0; i < 9; ++i) {
    capacity = GrowCapacity(capacity);
    sequence += std::to_string(capacity) + " ";
  }
  EXPECT_EQ(sequence, "4 8 12 28 44 60 76 95 118 ");
}

// The clean-up lambda runs only because the body raised; the code then passes outward to RaisedBy
// and remains the context's error code.
TEST_F(EngineTest, CatchPatternReleasesAndPassesTheCodeOn) {
  bool released = false;
  const ErrorCode code = RaisedBy(context, [&] {
    EngineTry(
        context, [&] { RaiseError(context, 0x10016); }, [&] { released = true; });
  });
  EXPECT_TRUE(released);
  EXPECT_EQ(code, 0x10016u);
  EXPECT_EQ(GetErrorCode(context), 0x10016u);
  EXPECT_EQ(context->tryDepth, 0u);
}

// On success EngineTry returns the body's value, skips the clean-up and pops its frame.
TEST_F(EngineTest, CatchPatternOnSuccessClosesItsFrame) {
  bool released = false;
  const int value = EngineTry(
      context, [&] { return 42; }, [&] { released = true; });
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(released);
  EXPECT_EQ(context->tryDepth, 0u);
}

// EngineFinally runs its clean-up on both paths; on success the error code stays 0.
TEST_F(EngineTest, FinallyPatternRunsOnBothPaths) {
  int cleanups = 0;
  const ErrorCode ok = RaisedBy(context, [&] {
    EngineFinally(context, [] {}, [&] { ++cleanups; });
  });
  EXPECT_EQ(ok, 0u);
  EXPECT_EQ(GetErrorCode(context), 0u);

  const ErrorCode failed = RaisedBy(context, [&] {
    EngineFinally(context, [&] { RaiseError(context, 7); }, [&] { ++cleanups; });
  });
  EXPECT_EQ(failed, 7u);
  EXPECT_EQ(cleanups, 2);
  EXPECT_EQ(context->tryDepth, 0u);
}

// The system's error stays with its code while handlers pass the code on,
// and goes when another code is raised or a finally block completes.
TEST_F(EngineTest, ASystemErrorLastsAsLongAsItsCode) {
  // The inner finally and the outer try each pass kCannotSaveBuffer outward, and ENOSPC stays with
  // it.
  const ErrorCode passedOn = RaisedBy(context, [&] {
    EngineTry(
        context,
        [&] {
          EngineFinally(
              context, [&] { RaiseSystemError(context, err::kCannotSaveBuffer, ENOSPC); },
              [] {});
        },
        [] {});
  });
  EXPECT_EQ(passedOn, err::kCannotSaveBuffer);
  EXPECT_EQ(GetSystemError(context), ENOSPC);
  // Passed on by a handler that absorbed it and raises the code again.
  RaisedBy(context, [&] {
    // The handler receives the code and raises it again; the system error is now the new EIO, not
    // the earlier ENOSPC.
    EngineRecover(
        context, [&] { RaiseSystemError(context, err::kCannotSaveBuffer, EIO); },
        [&](ErrorCode code) { RaiseError(context, code); });
  });
  EXPECT_EQ(GetSystemError(context), EIO);

  // Raising a different code drops the system error.
  EXPECT_EQ(RaisedBy(context, [&] { RaiseError(context, err::kCorruptedFile); }),
            err::kCorruptedFile);
  EXPECT_EQ(GetSystemError(context), 0);

  RaisedBy(context, [&] { RaiseSystemError(context, err::kCannotSaveBuffer, ENOSPC); });
  // A finally block that completes normally drops it too, even with no new raise.
  RaisedBy(context, [&] { EngineFinally(context, [] {}, [] {}); });
  EXPECT_EQ(GetSystemError(context), 0);

  RaisedBy(context, [&] { RaiseSystemError(context, err::kCannotSaveBuffer, ENOSPC); });
  // A std::bad_alloc thrown through EngineRecover becomes kNotEnoughMemory and drops the system
  // error; the handler ignores the code, but it stays in the context.
  RaisedBy(context, [&] {
    EngineRecover(
        context, [] { throw std::bad_alloc(); }, [](ErrorCode) {});
  });
  EXPECT_EQ(GetErrorCode(context), err::kNotEnoughMemory);
  EXPECT_EQ(GetSystemError(context), 0);
  // Like GetErrorCode, a null context gives 0.
  EXPECT_EQ(GetSystemError(nullptr), 0);
}

// The inner clean-up runs before the outer one, and code 3 reaches the top unchanged.
TEST_F(EngineTest, NestedFramesResumeAtTheInnermost) {
  std::string order;
  const ErrorCode code = RaisedBy(context, [&] {
    EngineTry(
        context,
        [&] {
          EngineTry(
              context, [&] { RaiseError(context, 3); }, [&] { order += "inner "; });
        },
        [&] { order += "outer "; });
  });
  EXPECT_EQ(order, "inner outer ");
  EXPECT_EQ(code, 3u);
}

// Allocation hooks that refuse every request.
void* FailingAllocate(size_t) { return nullptr; }
void* FailingReallocate(void*, size_t) { return nullptr; }

// Only reallocation fails at first, so the frame array can still be created by the default
// allocate hook.
TEST(AllocationTest, FailureRaisesOrReturnsNullByTheFlag) {
  EngineContext* context =
      CreateEngineContextEx(nullptr, FailingReallocate, nullptr, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  PushTryFrame(context);  // the frame array itself must not need the failing allocator
  PopTryFrame(context);
  context->allocate = FailingAllocate;
  // With raising on, both failed calls raise code 2, Not Enough Memory.
  EXPECT_EQ(RaisedBy(context, [&] { EngineAlloc(context, 16); }), 2u);
  EXPECT_EQ(RaisedBy(context, [&] { EngineRealloc(context, nullptr, 16); }), 2u);
  context->raiseOnOutOfMemory = 0;
  // With the flag at 0, the same failure returns nullptr instead.
  EXPECT_EQ(EngineAlloc(context, 16), nullptr);
  context->allocate = nullptr;
  DestroyEngineContext(context);
  // DestroyEngineContext takes the variable itself and sets it to nullptr.
  EXPECT_EQ(context, nullptr);
  DestroyEngineContext(context);  // a null variable is left alone
}

// The first frame array comes from the default allocate hook; growing it needs the failing
// reallocate hook.
TEST(AllocationTest, AFrameThatCannotOpenStillRunsItsCleanup) {
  EngineContext* context =
      CreateEngineContextEx(nullptr, FailingReallocate, nullptr, nullptr, nullptr);
  bool innermostCleaned = false;
  int handlersRun = 0;
  // Four frames fill the first capacity; the fifth must grow the stack,
  // which fails.
  const ErrorCode code = RaisedBy(context, [&] {
    EngineTry(
        context,
        [&] {
          EngineTry(
              context,
              [&] {
                EngineTry(
                    context,
                    [&] { EngineTry(context, [] {}, [&] { innermostCleaned = true; }); },
                    [&] { ++handlersRun; });
              },
              [&] { ++handlersRun; });
        },
        [&] { ++handlersRun; });
  });
  EXPECT_EQ(code, 2u);
  // The innermost EngineTry, whose frame cannot open, still runs its clean-up, then each of the
  // three enclosing ones, and code 2 reaches RaisedBy.
  EXPECT_TRUE(innermostCleaned);
  EXPECT_EQ(handlersRun, 3);
  EXPECT_EQ(context->tryDepth, 0u);
  DestroyEngineContext(context);
}

// The context is allocated through the allocate hook, so a failure here returns nullptr, since
// there is no context yet to raise on.
TEST(AllocationTest, ContextItselfFailsToAllocate) {
  EXPECT_EQ(CreateEngineContextEx(FailingAllocate, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(EngineTest, ZeroSizesAllocateNothing) {
  context->allocate = FailingAllocate;  // with no frame open a call would end the process
  // Size 0 returns nullptr without calling the allocator, so the failing hook is never reached.
  EXPECT_EQ(EngineAlloc(context, 0), nullptr);
  context->allocate = nullptr;
  void* block = EngineAlloc(context, 8);
  // Reallocating to size 0 also yields nullptr, and EngineFree accepts nullptr.
  EXPECT_EQ(EngineRealloc(context, block, 0), nullptr);
  EngineFree(context, nullptr);
}

// Records what the error callback received.
struct CallbackLog {
  ErrorCode code = 0;
  void* user = nullptr;
};

struct HostError {
  ErrorCode code;
};

// Throws a host exception out of RaiseError, so control never comes back to the raise.
void ThrowingCallback(EngineContext*, ErrorCode code, void* user) {
  static_cast<CallbackLog*>(user)->code = code;
  throw HostError{code};
}

// With no frame open, RaiseError hands the code and the user pointer to the context's callback.
TEST(ErrorCallbackTest, RaiseWithoutFrameReachesTheCallback) {
  CallbackLog log;
  EngineContext* context =
      CreateEngineContextEx(nullptr, nullptr, nullptr, ThrowingCallback, &log);
  try {
    RaiseError(context, 0x20006);
    FAIL() << "the raise returned";
  } catch (const HostError& error) {
    EXPECT_EQ(error.code, 0x20006u);
  }
  EXPECT_EQ(log.code, 0x20006u);
  // A host exception through a frame leaves the stack balanced.
  try {
    // A host exception leaving through EngineTry unwinds its frame without any engine raise.
    EngineTry(
        context, [&] { throw HostError{1}; }, [] {});
  } catch (const HostError&) {
  }
  EXPECT_EQ(context->tryDepth, 0u);
  DestroyEngineContext(context);
}

// No C++ exception but the engine's raise leaves a frame: a failed
// allocation of the host's becomes "Not Enough Memory", anything else
// "Other Error", and the clean-up of every frame on the way runs.
TEST(ForeignExceptionTest, BecomeEngineCodesAtTheFrame) {
  EngineContext* context = CreateEngineContext();
  const struct {
    void (*thrower)();
    ErrorCode code;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, err::kNotEnoughMemory},
      {[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       err::kOther},
      {[] { throw 42; }, err::kOther},
  };
  for (const auto& c : cases) {
    int cleanups = 0;
    // EngineRecover returns the body's 0 on success, or here the handler's result, which is the
    // raised code itself.
    const ErrorCode code = EngineRecover(
        context,
        [&] {
          EngineTry(
              context, [&] { EngineFinally(context, c.thrower, [&] { ++cleanups; }); },
              [&] { ++cleanups; });
          return ErrorCode{0};
        },
        [](ErrorCode raised) { return raised; });
    EXPECT_EQ(code, c.code);
    // Both the finally clean-up and the try clean-up run once per case.
    EXPECT_EQ(cleanups, 2);
    EXPECT_EQ(context->tryDepth, 0u);
  }
  DestroyEngineContext(context);
}

// A callback that returns instead of leaving the raise.
void ReturningCallback(EngineContext*, ErrorCode, void*) {}

// With no frame and no callback, a raise ends the process with exit code 1.
TEST(ErrorCallbackDeathTest, NoFrameAndNoCallbackEndsTheProcess) {
  EXPECT_EXIT(
      {
        EngineContext* context = CreateEngineContext();
        RaiseError(context, 3);
      },
      ::testing::ExitedWithCode(1), "");
}

// A callback that returns cannot resume the raise, so the process exits with code 1 after writing
// the code's message to standard error: "Cannot Open File" for code 3, and the system's message
// appended for a system error.
TEST(ErrorCallbackDeathTest, CallbackThatReturnsEndsTheProcessWithAMessage) {
  EXPECT_EXIT(
      {
        EngineContext* context =
            CreateEngineContextEx(nullptr, nullptr, nullptr, ReturningCallback, nullptr);
        RaiseError(context, 3);
      },
      ::testing::ExitedWithCode(1), "Cannot Open File");
  EXPECT_EXIT(
      {
        EngineContext* context =
            CreateEngineContextEx(nullptr, nullptr, nullptr, ReturningCallback, nullptr);
        RaiseSystemError(context, err::kCannotSaveBuffer, ENOSPC);
      },
      ::testing::ExitedWithCode(1), "Cannot Save Buffer To File: No space left on device");
}

}  // namespace
}  // namespace tavex
