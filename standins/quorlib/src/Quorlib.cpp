// The front-ends call none of Quorlib's functions: finding the module beside
// the program is all they need of it. This unit only gives the library a body;
// its exported calls live in files of their own.
namespace {
[[maybe_unused]] const char kQuorlibStandin[] = "Quorlib stand-in";
}
