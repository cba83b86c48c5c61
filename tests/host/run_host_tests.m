function failures = run_host_tests(moduleDir, root)
failures = 0;
end
