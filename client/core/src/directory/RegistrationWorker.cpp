/*
 * Cleans registration input and submits the record to the service's GetSQL method on a queue
 * thread. The outcome comes back as registered, with the new number and nickname, or as failed.
 */
#include <clientcore/common/PostTo.h>
#include <clientcore/directory/RegistrationWorker.h>

namespace clientcore {

RegistrationWorker::RegistrationWorker(WebService& service, QString serviceAccount,
                                       QString servicePassword, QObject* parent)
    : QObject(parent),
      service_(service),
      account_(std::move(serviceAccount)),
      password_(std::move(servicePassword)),
      queue_([this](Request& r) { handle(r); }) {
    queue_.start();
}

RegistrationWorker::~RegistrationWorker() {
    queue_.stop();
}

bool RegistrationWorker::submit(const ProfileInput& input) {
    auto cleaned = cleanRegistrationInput(input);
    // Rejected input queues nothing.
    if (!cleaned) return false;
    queue_.push(
        Request{paramBlock(kMarkRegister, account_, password_, registrationRecord(*cleaned))});
    return true;
}

QString RegistrationWorker::successText(const QString& number, const QString& nickname) {
    // Number and nickname are filled in one arg() pass, and the two lines are joined with a
    // newline.
    return QStringLiteral("注册号:%1,匿名:%2").arg(number, nickname) + QLatin1Char('\n') +
           QStringLiteral("请妥善保管");
}

// Runs on the worker thread.
void RegistrationWorker::handle(Request& r) {
    const auto answer = service_.call(QStringLiteral("GetSQL"), r.block);
    // Signalled on the thread that owns the worker.
    if (answer && answer->dataSet && !answer->rows.isEmpty() && answer->rows.first().size() >= 2) {
        postTo(this,
               [this, number = answer->rows.first().at(0), nickname = answer->rows.first().at(1)] {
                   emit registered(number, nickname);
               });
    } else {
        postTo(this, [this] { emit failed(); });
    }
}

}  // namespace clientcore
