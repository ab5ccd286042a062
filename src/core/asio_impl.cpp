// The one translation unit that compiles the networking libraries' implementation.
#include <boost/asio/impl/src.hpp>
#ifdef BOOST_BEAST_SEPARATE_COMPILATION
#include <boost/beast/src.hpp>
#endif
