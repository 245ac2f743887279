#include "elementactionreply.h"

namespace {

class KnownReply : public ElementActionReply
{
public:
    explicit KnownReply(int error) : m_error(error) {}
    Outcome wait(int, int &error) override
    {
        error = m_error;
        return Answered;
    }

private:
    int m_error;
};

} // namespace

std::shared_ptr<ElementActionReply> ElementActionReply::answered(int error)
{
    return std::make_shared<KnownReply>(error);
}
