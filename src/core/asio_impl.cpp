// The one translation unit that compiles the networking libraries' implementation.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
