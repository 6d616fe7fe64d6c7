// The build's training run: starts the application once on the bundled
// runtime, as the booter does, so that the JVM can record the classes it loads.
//
//   vak-train HIDDEN_NAMES_FILE [-JOPTION]... [--] [ARGUMENT]...
//
// It runs in a directory laid out as the installation (the jar, lib/, the
// files). The class path is the jar's name relative to that directory unless
// an option gives java.class.path (the build gives each jar's path in that
// directory, as the start command does in the installation). The launch key and
// the boot names come from the build tree's file of hidden names, readable by
// its owner alone; nothing of them is printed.
//
// Status: the application's (0, or System.exit's), 7 when the boot method
// threw, 3 when the JVM did not start, 4/5 when the boot class or method is
// missing, 2 on bad usage or an unreadable names file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jni.h>

namespace {

struct HiddenNames {
    std::string key, jar, bootClass, bootMethod, signature;
};

bool readHiddenNames(const char* path, HiddenNames& names)
{
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        size_t space = text.find(' ');
        if (space == std::string::npos)
            continue;
        std::string field = text.substr(0, space), value = text.substr(space + 1);
        if (field == "key")
            names.key = value;
        else if (field == "datafile")
            names.jar = value;
        else if (field == "bootclass")
            names.bootClass = value;
        else if (field == "bootmethod")
            names.bootMethod = value;
        else if (field == "bootmethodsignature")
            names.signature = value;
    }
    std::fclose(file);
    if (names.key.empty() || names.jar.empty() || names.bootClass.empty() || names.bootMethod.empty() ||
        names.signature.empty()) {
        std::fprintf(stderr, "vak-train: %s lacks a name\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vak-train HIDDEN_NAMES_FILE [-JOPTION]... [--] [ARGUMENT]...\n");
        return 2;
    }
    HiddenNames names;
    if (!readHiddenNames(argv[1], names))
        return 2;

    std::vector<std::string> options = {"-Xmx1g"};
    bool classPathGiven = false;
    int first = 2;
    for (; first < argc && std::strncmp(argv[first], "-J", 2) == 0; first++) {
        options.emplace_back(argv[first] + 2);
        classPathGiven = classPathGiven || std::strncmp(argv[first], "-J-Djava.class.path=", 20) == 0;
    }
    if (!classPathGiven)
        options.insert(options.begin() + 1, "-Djava.class.path=" + names.jar);
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        first++;

    std::vector<JavaVMOption> jvmOptions(options.size());
    for (size_t i = 0; i < options.size(); i++) {
        jvmOptions[i].optionString = &options[i][0];
        jvmOptions[i].extraInfo = nullptr;
    }
    JavaVMInitArgs jvmArgs;
    jvmArgs.version = JNI_VERSION_1_4;
    jvmArgs.nOptions = static_cast<jint>(jvmOptions.size());
    jvmArgs.options = jvmOptions.data();
    jvmArgs.ignoreUnrecognized = JNI_FALSE;
    JavaVM* jvm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&jvm, reinterpret_cast<void**>(&env), &jvmArgs) < 0) {
        std::fprintf(stderr, "vak-train: the JVM did not start\n");
        return 3;
    }

    int status = 0;
    // String[] args = {key, ARGUMENT...}; BootClass.bootMethod(args);
    jclass bootClass = env->FindClass(names.bootClass.c_str());
    jmethodID bootMethod = bootClass != nullptr
        ? env->GetStaticMethodID(bootClass, names.bootMethod.c_str(), names.signature.c_str()) : nullptr;
    jclass stringClass = env->FindClass("java/lang/String");
    if (bootClass == nullptr || bootMethod == nullptr || stringClass == nullptr) {
        env->ExceptionDescribe();
        std::fprintf(stderr, "vak-train: the boot class or its boot method is missing\n");
        status = bootClass == nullptr ? 4 : 5;
    } else {
        jobjectArray args = env->NewObjectArray(argc - first + 1, stringClass, nullptr);
        jstring key = args != nullptr ? env->NewStringUTF(names.key.c_str()) : nullptr;
        if (key != nullptr)
            env->SetObjectArrayElement(args, 0, key);
        for (int i = first; key != nullptr && i < argc && !env->ExceptionCheck(); i++)
            env->SetObjectArrayElement(args, i - first + 1, env->NewStringUTF(argv[i]));
        if (key == nullptr || env->ExceptionCheck()) {
            env->ExceptionDescribe();
            status = 6;
        } else {
            env->CallStaticVoidMethod(bootClass, bootMethod, args);
            if (env->ExceptionCheck()) {
                env->ExceptionDescribe();
                status = 7;
            }
        }
    }
    // Waits for the application's other threads, as the booter does; the
    // archive of the loaded classes is written now.
    jvm->DestroyJavaVM();
    return status;
}
